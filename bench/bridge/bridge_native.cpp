// The native side of the bridge benchmark: the atomic write and the retrying read of the same
// bytes that the page saves and opens, and an 8 MiB memcpy, each without the page. Prints one
// JSON object of times in milliseconds.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/atomic_write.h"
#include "files/retrying_read.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string list(const std::vector<double>& values) {
  std::string text = "[";
  for (double v : values) text += (text.size() > 1 ? "," : "") + std::to_string(v);
  return text + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <folder> <bytes> <rounds>\n", argv[0]);
    return 2;
  }
  const std::string target = std::string(argv[1]) + "/native.bin";
  const std::size_t size = std::stoull(argv[2]);
  const int rounds = std::stoi(argv[3]);

  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = 0x9e3779b9;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  std::vector<double> writes, reads, copies;
  for (int r = 0; r < rounds; r++) {
    auto start = std::chrono::steady_clock::now();
    if (auto failure = kivo::files::write_file_atomically(target, bytes)) {
      std::fprintf(stderr, "write failed: %s\n", failure->text.c_str());
      return 1;
    }
    writes.push_back(ms_since(start));
    start = std::chrono::steady_clock::now();
    auto read = kivo::files::read_file_with_retries(target);
    reads.push_back(ms_since(start));
    if (!std::holds_alternative<kivo::platform::Bytes>(read) || std::get<kivo::platform::Bytes>(read) != bytes) {
      std::fprintf(stderr, "read back differs\n");
      return 1;
    }
  }
  // An 8 MiB memcpy between warm buffers, ten at a time (the page's clock is as coarse).
  std::vector<std::uint8_t> from(8 << 20, 1), to(8 << 20, 2);
  for (int r = 0; r < 31; r++) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; i++) {
      from[i] = static_cast<std::uint8_t>(r + i);
      std::memcpy(to.data(), from.data(), from.size());
    }
    copies.push_back(ms_since(start) / 10);
    if (to[0] != from[0]) return 1;
  }
  std::printf("{\"write\":%s,\"read\":%s,\"memcpy\":%s}\n", list(writes).c_str(), list(reads).c_str(),
              list(copies).c_str());
  return 0;
}
