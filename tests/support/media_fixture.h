// The files the media fixture tool writes, for the tests of movies, MIDI and
// CD audio (their targets define VELM_MEDIA_FIXTURE_TOOL).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace velm::test {

inline const std::string& MediaDir() {
  const std::string& dir = ToolOutput(VELM_MEDIA_FIXTURE_TOOL);
  EXPECT_FALSE(dir.empty()) << "the fixture tool failed";
  return dir;
}
inline std::string Media(const std::string& name) { return ReadFile(MediaDir() + "/" + name); }

}  // namespace velm::test
