// The lookback and choice commands on a known log: what each stores, the
// define-block settings, and every command's error.
#include <gtest/gtest.h>

#include <string>

#include "core/variables.h"
#include "graphics/image_load.h"
#include "interpreter_fixture.h"
#include "platform/sjis.h"
#include "text/choice.h"
#include "text/lookback.h"
#include "text/text_item.h"
#include "text/text_log.h"

namespace velm {
namespace {

// Gives each test a log of three stored pages and one still being written. The commands count back
// from the latter: 0 is the open page, 1 the newest stored (さん) and 3 the oldest.
class LookbackCommandsTest : public test::InterpreterTest {
 protected:
  LookbackCommandsTest() {
    // Logging has to be on before the pages are added, since text appended while it is off is not
    // stored.
    lookbackEnabled = 1;
    lookbackPageLimit = 16;
    ClearLog();
    // Oldest first, each with its tag; then the page being written.
    const char* const pages[][2] = {{"い\nち", "t1"}, {"に\\", "t2"}, {"さん", "t3"}};
    for (const auto& p : pages) {
      AppendLogText(test::Sjis(p[0]));
      // The tag is set before the commit so that it is stored with its page.
      SetTextTag(p[1]);
      CommitLogPage();
    }
    // Never committed, this page has line feeds, a '\' and 表, whose second byte equals '\', to
    // show what the readers strip.
    AppendLogText(test::Sjis("よ\nん\\x表\n"));
    SetTextTag("now");
  }
  ~LookbackCommandsTest() override {
    LookbackRunDefaults();
    TextItemRunDefaults();
    ChoiceRunDefaults();
    // The settings test lowers this to 3.
    lookbackPageLimit = 16;
  }
  static std::string Str(int32_t n) { return platform::SjisToUtf8(StrVariables[n].view()); }
};

TEST_F(LookbackCommandsTest, WhatTheReadersStore) {
  struct Case {
    const char* command;
    std::string expected;
  };
  // getlog gives the page as stored, getlogtext drops line feeds but keeps '\', and gettext drops
  // both. Past the oldest page getlog stays on the oldest, while a negative number gives an empty
  // string.
  const Case cases[] = {
      {"getlog $0,1", "さん"},
      {"getlog $0,3", "い\nち"},
      {"getlog $0,9", "い\nち"},
      {"getlog $0,0", "よ\nん\\x表\n"},
      {"getlog $0,-1", ""},
      {"getlog $0,1+1", "に\\"},
      {"getlogtext $0,3", "いち"},
      {"getlogtext $0,2", "に\\"},
      {"getlogtext $0,-1", ""},
      // The trail byte of 表 is a '\': it stays.
      {"gettext $0", "よんx表"},
      {"gettaglog $0,1", "t3"},
      {"gettaglog $0,0", "now"},
      {"gettaglog $0,3", "t1"},
      // The empty page that ClearLog commits keeps the oldest tag.
      {"gettaglog $0,9", ""},
      {"gettaglog $0,-2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Old contents make an empty result count as a real write.
    WriteStrVariable(0, "old");
    Exec(c.command);
    EXPECT_EQ(Str(0), c.expected);
  }
  struct Count {
    int32_t n, expected;
  };
  // With three pages stored, 3 exists and 4 does not; zero and negative numbers also count as
  // existing.
  for (const Count& c : {Count{0, 1}, Count{-5, 1}, Count{3, 1}, Count{4, 0}}) {
    Exec("checkpage %1," + std::to_string(c.n));
    EXPECT_EQ(NumVariables[1], c.expected) << c.n;
  }
}

TEST_F(LookbackCommandsTest, LoggingOffFlushAndAWholePage) {
  Exec("lookbackoff");
  AppendLogText(test::Sjis("むし"));
  CommitLogPage();
  Exec("getlog $0,1");
  // The page written while logging was off left no entry, so the newest is still さん.
  EXPECT_EQ(Str(0), "さん");
  Exec("lookbackon");
  Exec("lookbackflush");
  Exec("checkpage %0,1");
  EXPECT_EQ(NumVariables[0], 0);
  Exec("getlog $0,1");
  EXPECT_EQ(Str(0), "");
  // A page of 4999 bytes reaches the variable whole.
  AppendLogText(std::string(6000, 'a'));
  Exec("gettext $1");
  // The 6000 bytes are cut at the page limit, which is well above the 2047 bytes that
  // WriteStrVariable keeps.
  EXPECT_EQ(StrVariables[1].length(), TextLogT::kPageLimit);
  CommitLogPage();
  Exec("getlog $2,1");
  EXPECT_EQ(StrVariables[2].length(), TextLogT::kPageLimit);
  Exec("getlogtext $3,1");
  EXPECT_EQ(StrVariables[3].length(), TextLogT::kPageLimit);
}

TEST_F(LookbackCommandsTest, DefineBlockSettings) {
  // The arrow images are nowhere: skipped quietly.
  ignoreLoadErrors = 1;
  // The voice name is given 300 bytes to show that it is cut to 255.
  Define("maxkaisoupage 3\nlookbacksp 5,6\nlookbackcolor #102030\nlookbackvoice \"" + std::string(300, 'v') +
         "\"\nselectcolor #ff0000,#00ff00\nselectvoice \"in.wav\",\"over.wav\",\"click.wav\"\n"
         "lookbackbutton \"a.bmp\",\"b.bmp\",\"c.bmp\",\"d.bmp\"");
  EXPECT_EQ(lookbackPageLimit, 3);
  EXPECT_EQ(LookbackSprites.on, 1);
  EXPECT_EQ(LookbackSprites.first, 5);
  EXPECT_EQ(LookbackSprites.second, 6);
  EXPECT_EQ(LookbackColor.red, 0x10);
  EXPECT_EQ(LookbackColor.green, 0x20);
  EXPECT_EQ(LookbackColor.blue, 0x30);
  EXPECT_EQ(lookbackSound, std::string(255, 'v'));
  // The first colour of selectcolor is the one for the choice that is on, the second for off.
  EXPECT_EQ(SelectColors.on, 0xFF0000);
  EXPECT_EQ(SelectColors.off, 0x00FF00);
  EXPECT_EQ(SelectSounds.entry, "in.wav");
  EXPECT_EQ(SelectSounds.mouseover, "over.wav");
  EXPECT_EQ(SelectSounds.click, "click.wav");
  EXPECT_EQ(LookbackButtons.given, 1);
  ignoreLoadErrors = 0;
  // The run start loads no default arrows now.
  LookbackButtons.upOn.CreateSurface(3, 3, 24);
  // The 3 x 3 surface is a marker: had the defaults been loaded, its width would have changed.
  LoadLookbackButtonImages();
  EXPECT_EQ(LookbackButtons.upOn.dib.width, 3);
  LookbackButtons.upOn.ResetSurface();
}

TEST_F(LookbackCommandsTest, Errors) {
  // The flag is true for the commands that the settings test runs in a define block. "255" fails
  // for lack of a '#', whereas "#12x456" gets past that check and fails in the colour parser,
  // hence the different titles.
  ExpectErrors({
      {"checkpage $0,1", false, "構文エラー", "checkpageの第一引数は数字変数です。"},
      {"gettext %0", false, "構文エラー", "gettextの引数は文字変数です。"},
      {"getlog 0,1", false, "構文エラー", "getlogの引数は文字変数です。"},
      {"gettaglog %0,1", false, "構文エラー", "gettaglogの引数は文字変数です。"},
      {"getlogtext 1,1", false, "構文エラー", "getlogtextの引数は文字変数です。"},
      {"selnum $0,\"a\"", false, "構文エラー", "selnumの第一引数は数値変数です。"},
      {"lookbackcolor 255", true, "エラー", "lookbackcolorのパラメータは#rrggbbの色指定です。"},
      {"lookbackcolor #12x456", true, "構文エラー",
       "カラー指定が間違っています。HTMLと同じ形式（例：#75fe1b）で指定してください。"},
      {"selectcolor #ff0000,00ff00", true, "エラー", "selectcolorのパラメータが違います。"},
      {"selectcolor ff0000,#00ff00", true, "エラー", "selectcolorのパラメータが違います。"},
  });
}

}  // namespace
}  // namespace velm
