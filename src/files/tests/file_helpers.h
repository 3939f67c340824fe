// Small helpers for the file command tests: a private folder, and reading and writing whole
// files without the code under test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/command_error.h"

namespace kivo {

// So failures compare and print in expectations.
inline bool operator==(const Failure& a, const Failure& b) { return a.text == b.text; }
inline void PrintTo(const Failure& failure, std::ostream* out) { *out << "Failure{\"" << failure.text << "\"}"; }

}  // namespace kivo

namespace kivo::files::testing {

using ByteVector = std::vector<std::uint8_t>;

// A fresh folder under the system's temp folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kivo-files-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void write_bytes(const std::string& path, const ByteVector& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline ByteVector read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteVector((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// Deterministic, non-repeating looking contents, different for each seed.
inline ByteVector pattern(std::size_t size, std::uint32_t seed) {
  ByteVector bytes(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return bytes;
}

inline ByteVector text_bytes(std::string_view text) { return ByteVector(text.begin(), text.end()); }

// A save_file body: the length N as 4 little-endian bytes, then `rest` (N path bytes and the
// contents, or anything a test wants to send).
inline ByteVector length_prefixed(std::uint32_t length, std::span<const std::uint8_t> rest) {
  ByteVector body(4 + rest.size());
  for (int i = 0; i < 4; ++i) body[i] = static_cast<std::uint8_t>(length >> (8 * i));
  std::copy(rest.begin(), rest.end(), body.begin() + 4);
  return body;
}

}  // namespace kivo::files::testing
