// Running the built tool as the program does, and reading what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "speech.h"

namespace mouthcues::testing {

struct ToolResult {
  int status = -1;
  std::string tsv;
  std::string error_output;
};

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The tool on `wav` with the program's arguments; its output files go into `dir`.
inline ToolResult run_tool(const std::filesystem::path& wav, const std::filesystem::path& dir) {
  std::filesystem::path out = dir / "mouths.tsv";
  std::filesystem::path err = dir / "stderr.txt";
  std::filesystem::remove(out);
  std::string command = std::string(MOUTHCUES_TOOL) + " -q -f tsv --extendedShapes GHX -o " + quoted(out.string()) +
                        " " + quoted(wav.string()) + " 2>" + quoted(err.string());
  ToolResult result;
  int status = std::system(command.c_str());
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.tsv = slurp(out);
  result.error_output = slurp(err);
  return result;
}

// The cues of the tool's TSV as (seconds, mouth); a malformed line fails the test.
inline std::vector<std::pair<double, char>> lines_of(const std::string& tsv) {
  std::vector<std::pair<double, char>> cues;
  std::istringstream in(tsv);
  std::string line;
  while (std::getline(in, line)) {
    auto tab = line.find('\t');
    EXPECT_NE(tab, std::string::npos) << line;
    EXPECT_EQ(line.size(), tab + 2) << line;
    if (tab == std::string::npos || line.size() != tab + 2) continue;
    cues.emplace_back(std::stod(line.substr(0, tab)), line[tab + 1]);
  }
  return cues;
}

}  // namespace mouthcues::testing
