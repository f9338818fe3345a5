// The tone files of the sound fixture tool, written once per test program,
// and the headless sound log read back.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace velm::test {

inline const std::string& SoundFixtureDir() {
  const std::string& dir = ToolOutput(VELM_SOUND_FIXTURE_TOOL);
  EXPECT_FALSE(dir.empty()) << "the fixture tool failed";
  return dir;
}

inline std::string SoundFixture(const std::string& name) { return ReadFile(SoundFixtureDir() + "/" + name); }

// One line of the sound log: its virtual time and its event.
struct SoundLogLine {
  int ms;
  std::string text;
};
inline std::vector<SoundLogLine> ParseSoundLog(const std::string& log) {
  std::vector<SoundLogLine> out;
  size_t at = 0;
  while (at < log.size()) {
    const size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end - at);
    const size_t space = line.find(' ');
    if (space != std::string::npos) out.push_back({std::atoi(line.c_str()), line.substr(space + 1)});
    at = end == std::string::npos ? log.size() : end + 1;
  }
  return out;
}
// The times of every line that is `text`.
inline std::vector<int> TimesOf(const std::vector<SoundLogLine>& log, const std::string& text) {
  std::vector<int> out;
  for (const SoundLogLine& l : log) {
    if (l.text == text) out.push_back(l.ms);
  }
  return out;
}

}  // namespace velm::test
