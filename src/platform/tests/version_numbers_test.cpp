// The version text as the three numbers the web engine's automation info takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/version_numbers.h"

namespace kivo::platform {
namespace {

TEST(VersionNumbers, TheVersionTextBecomesThreeNumbers) {
  const std::vector<std::pair<std::string, std::array<unsigned, 3>>> cases = {
      {"1.0.0", {1, 0, 0}},
      {"2.15.3", {2, 15, 3}},
      {"1.2", {1, 2, 0}},
      {"7", {7, 0, 0}},
      {"1.0.0-beta.2", {1, 0, 0}},
      {"1.x.3", {1, 0, 3}},
      {"", {0, 0, 0}},
      {"99999999999.1.1", {0, 1, 1}},  // too large for a number
  };
  for (const auto& [text, numbers] : cases) EXPECT_EQ(version_numbers(text), numbers) << text;
}

}  // namespace
}  // namespace kivo::platform
