// Kills a saving process at random moments and checks what it leaves behind. A child saves two
// large contents in turn to one target with write_file_atomically; the parent SIGKILLs it after a
// random delay, then reads the target: it must hold exactly one of the two contents, or be absent
// while no save has ever finished. Anything else is a torn or foreign file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/atomic_write.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes contents(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  std::mt19937 random(seed);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::optional<Bytes> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

[[noreturn]] void save_forever(const std::string& target, const Bytes& a, const Bytes& b, bool a_first) {
  for (bool next_a = a_first;; next_a = !next_a) {
    if (kivo::files::write_file_atomically(target, next_a ? a : b)) std::_Exit(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [kills]\n", argv[0]);
    return 2;
  }
  const std::string target = (std::filesystem::path(argv[1]) / "walk.kivo").string();
  const int kills = argc > 2 ? std::atoi(argv[2]) : 1000;
  // Different sizes, so that a file cut short or mixed from both is told apart as well.
  const Bytes a = contents(4 << 20, 1);
  const Bytes b = contents(3 << 20, 2);

  // One save's duration sets the range of kill moments: a little over one save, so the kills fall
  // on every step of the child's first save (create, write, flush, rename) and a few after it.
  std::filesystem::remove(target);
  auto start = Clock::now();
  constexpr int kCalibrationSaves = 6;
  for (int i = 0; i < kCalibrationSaves; ++i) kivo::files::write_file_atomically(target, i % 2 ? b : a);
  auto save_time = (Clock::now() - start) / kCalibrationSaves;
  std::filesystem::remove(target);

  std::mt19937_64 random(std::random_device{}());
  std::uniform_int_distribution<long long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(save_time * 5 / 4).count());
  int held_a = 0, held_b = 0, absent_before_first = 0, torn = 0, leftovers = 0, child_failures = 0;
  bool any_content = false;
  for (int kill_index = 0; kill_index < kills; ++kill_index) {
    pid_t child = ::fork();
    if (child < 0) {
      std::perror("fork");
      return 1;
    }
    if (child == 0) save_forever(target, a, b, kill_index % 2 == 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) ++child_failures;

    auto found = read_whole(target);
    if (!found) {
      any_content ? ++torn : ++absent_before_first;
    } else if (*found == a) {
      ++held_a;
      any_content = true;
    } else if (*found == b) {
      ++held_b;
      any_content = true;
    } else {
      ++torn;
    }
    if (std::filesystem::exists(target + ".saving")) ++leftovers;
  }

  std::printf("kills: %d (kill moments uniform over 0 to %.1f ms; one save takes %.1f ms)\n", kills,
              std::chrono::duration<double, std::milli>(save_time * 5 / 4).count(),
              std::chrono::duration<double, std::milli>(save_time).count());
  std::printf("target held the first contents (4 MiB): %d\n", held_a);
  std::printf("target held the second contents (3 MiB): %d\n", held_b);
  std::printf("target absent before the first save: %d\n", absent_before_first);
  std::printf("temporary file left by the kill (reused by the next save): %d\n", leftovers);
  if (child_failures) std::printf("children that ended other than by the kill: %d\n", child_failures);
  std::printf("torn or foreign ratio: %d/%d = %.4f (goal 0)\n", torn, kills, double(torn) / kills);
  return torn == 0 && child_failures == 0 ? 0 : 1;
}
