// Loading large numbered scripts: the text-mode conversion and the label
// walk over pieces must give what a plain conversion and a plain walk give.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/engine.h"
#include "core/script.h"
#include "core/variables.h"
#include "platform/files.h"
#include "reference_walk.h"
#include "test_backend.h"
#include "test_support.h"

namespace velm {
namespace {

// Lines and line pieces of every kind the walk meets; every asterisk gets a
// name of its own, so that a large table is built before any duplicate.
std::string RandomScript(std::mt19937& rng, size_t size, int& n) {
  std::string out;
  while (out.size() < size) {
    std::string u = std::to_string(n++);
    switch (rng() % 14) {
      case 0: out += "\r\n*L" + u + "\r\n"; break;
      case 1: out += "\r\n*L" + u + " cmd"; break;
      case 2: out += "\n  \t*L" + u + "   \r\n"; break;
      case 3: out += " goto *x" + u; break;
      case 4: out += "\r\n*a" + u + " *b" + u + "\t*c" + u; break;
      case 5: out += "\r"; break;
      case 6: out += "\r\n"; break;
      case 7: out += "\n"; break;
      case 8: out += "\x82\xa0\x82\x2a"; break;  // a trail byte that is '*'
      case 9: out += "; comment"; break;
      case 10: out += "  \t "; break;
      case 11: out += "\r\n*L" + u + "\r"; break;
      default: out += "mov %1,2"; break;
    }
  }
  return out;
}

// The conversion done the obvious way, byte by byte.
void PlainCrLfToLf(std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  text = out;
}

class ScriptLoadTest : public ::testing::Test {
 protected:
  ScriptLoadTest() : cwd_(dir_.path()) {
    ScreenSize = ScreenSizeT{};
    firstGlobalVariable = 200;
  }
  void ExpectSameAsPlain(const std::vector<std::string>& files) {
    for (size_t i = 0; i < files.size(); ++i) dir_.Write(std::to_string(i) + ".txt", files[i]);
    LoadScript();
    std::string expected;
    for (int i = 0; i < kScriptFiles; ++i) {
      if (size_t(i) < files.size()) {
        std::string text = files[size_t(i)];
        PlainCrLfToLf(text);
        expected += text;
      }
      expected += '\n';
    }
    ASSERT_EQ(scriptBuffer.view(), expected);
    ASSERT_EQ(ScriptByte(scriptLength), 0);
    // The fast walk runs first: it uses what the load noted.
    test::WalkResult fast = test::BuildLabelTableResult();
    test::WalkResult plain = test::ReferenceLabelWalk();
    EXPECT_EQ(fast.fatal, plain.fatal);
    EXPECT_EQ(fast.labels, plain.labels);
  }

  test::TempDir dir_;
  test::CurrentDirScope cwd_;
  test::BackendScope scope_;
};

TEST_F(ScriptLoadTest, RandomLargeScriptsMatchThePlainConversionAndWalk) {
  std::mt19937 rng(7);
  for (int round = 0; round < 6; ++round) {
    int label = 0;
    std::vector<std::string> files;
    for (int f = 0; f < 3; ++f) files.push_back(RandomScript(rng, 300000 + rng() % 300000, label));
    // A NUL ends the walk; late in the last file, in some rounds.
    if (round % 2) files[2].insert(files[2].size() - 1000, 1, '\0');
    SCOPED_TRACE(round);
    ExpectSameAsPlain(files);
    EXPECT_GT(labelCount, 1000);
  }
}

TEST_F(ScriptLoadTest, PiecesSplitACrLfPairAndALabel) {
  // The file is read in pieces of 256 KiB: put a CR LF pair across the
  // first boundary and a label line across the second.
  constexpr size_t kPiece = 256 * 1024;
  std::string text(kPiece - 1, 'x');
  text += "\r\n*across\r\n";
  text += std::string(2 * kPiece - text.size() - 3, 'y');
  text += "\r\n*split_name here\r\n*next\r\n\r";
  ExpectSameAsPlain({text});
  EXPECT_GE(LabelTable.Find("across"), 0);
  EXPECT_GE(LabelTable.Find("split_name"), 0);
  EXPECT_EQ(scriptBuffer.view().substr(size_t(LabelTable.entries[size_t(LabelTable.Find("split_name"))].offset), 4),
            "here");
}

}  // namespace
}  // namespace velm
