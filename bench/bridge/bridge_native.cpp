// The native side of the bridge benchmark: the atomic write and the retrying read of the same
// bytes that the page saves and opens, and an 8 MiB memcpy, each without the page. Told what
// to do one line at a time on its standard input ("write", "read", "memcpy"), it answers each
// with its time in milliseconds on a line of its own, so the page's rounds and the native ones
// can take turns and meet the same state of the disk.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "files/atomic_write.h"
#include "files/retrying_read.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> <bytes>, then commands on standard input\n", argv[0]);
    return 2;
  }
  const std::string target = std::string(argv[1]) + "/native.bin";
  const std::size_t size = std::stoull(argv[2]);

  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = 0x9e3779b9;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  std::vector<std::uint8_t> from(8 << 20, 1), to(8 << 20, 2);
  std::printf("ready\n");
  std::fflush(stdout);

  for (std::string command; std::getline(std::cin, command);) {
    double ms = 0;
    if (command == "write") {
      auto start = std::chrono::steady_clock::now();
      if (auto failure = kivo::files::write_file_atomically(target, bytes)) {
        std::fprintf(stderr, "write failed: %s\n", failure->text.c_str());
        return 1;
      }
      ms = ms_since(start);
    } else if (command == "read") {
      auto start = std::chrono::steady_clock::now();
      auto read = kivo::files::read_file_with_retries(target);
      ms = ms_since(start);
      if (!std::holds_alternative<kivo::platform::Bytes>(read) || std::get<kivo::platform::Bytes>(read) != bytes) {
        std::fprintf(stderr, "read back differs\n");
        return 1;
      }
    } else if (command == "memcpy") {
      // An 8 MiB memcpy between warm buffers, ten at a time (the page's clock is as coarse).
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 10; i++) {
        from[i] = static_cast<std::uint8_t>(i + 1);
        std::memcpy(to.data(), from.data(), from.size());
      }
      ms = ms_since(start) / 10;
      if (to[0] != from[0]) return 1;
    } else {
      std::fprintf(stderr, "unknown command %s\n", command.c_str());
      return 2;
    }
    std::printf("%f\n", ms);
    std::fflush(stdout);
  }
  return 0;
}
