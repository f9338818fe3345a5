// The tone files of the sound fixture tool, written once per test program.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "harness.h"

namespace velm::test {

inline const std::string& SoundFixtureDir() {
  static const TempDir dir;
  static const bool written = std::system((std::string(VELM_SOUND_FIXTURE_TOOL) + " '" + dir.path() + "'").c_str()) == 0;
  EXPECT_TRUE(written) << "the fixture tool failed";
  return dir.path();
}

inline std::string SoundFixture(const std::string& name) { return ReadFile(SoundFixtureDir() + "/" + name); }

}  // namespace velm::test
