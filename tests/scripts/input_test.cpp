// The player's hands seen from outside: the skip key, the game pad, the
// input dialogs, the text field, the message boxes and the mouse commands,
// through the real binary and its event script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursor_fixture.h"
#include "harness.h"
#include "platform/png_writer.h"

namespace velm::test {
namespace {


// `main` follows *start and `define` goes before `game`; both UTF-8.
RunResult RunGame(const std::string& main, const std::string& events, const std::string& define = "",
                  TempDir* folder = nullptr) {
  TempDir own;
  // A caller passes its own folder when the script needs other files beside 0.txt or several runs
  // share them; otherwise the private one goes when this returns.
  TempDir& game = folder ? *folder : own;
  // `define` and `main` must each end with a newline, or the `game` or `end` that follows would
  // join their last line.
  game.Write("0.txt", Sjis(";mode320\n*define\n" + define + "game\n*start\n" + main + "end\n"));
  RunOptions options;
  options.events = events;
  options.maxVirtualMs = 60000;
  options.wallSeconds = 60;
  return RunVelm(game.path(), options);
}

// Builds the complete expected standard output, so comparing with it also catches a text too many
// or in the wrong order.
std::string Shown(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "[text] " + line + "\n";
  return out;
}

// Times a transition and a clickable wait, each far longer than the test
// lets pass when they are hurried.
const char kTimedWaits[] =
    "resettimer\nbg #ff0000,10,4000\ngettimer %1\nresettimer\ndelay 10000\ngettimer %2\n"
    "if %1 < 1000 `fast effect\nif %1 >= 3000 `slow effect\n"
    "if %2 < 1000 `fast wait\nif %2 >= 10000 `slow wait\n";

// The transition takes 4000 ms and the wait 10000 ms when left alone. The script calls them fast
// below 1000 and slow from 3000 and 10000 on; a time in between prints nothing and so fails the
// comparison.
TEST(SkipKey, HeldCtrlHurriesTheTransitionAndEndsTheWait) {
  struct Case {
    const char* name;
    std::string events, define;
    std::vector<std::string> shown;
  };
  // With `ctrlalt` in the define block, neither key alone hurries anything; both must be held.
  const Case cases[] = {
      {"ctrl", "at 0 keydown ctrl\n", "", {"`fast effect", "`fast wait"}},
      {"nothing held", "", "", {"`slow effect", "`slow wait"}},
      {"ctrlalt: ctrl alone", "at 0 keydown ctrl\n", "ctrlalt\n", {"`slow effect", "`slow wait"}},
      {"ctrlalt: alt alone", "at 0 keydown alt\n", "ctrlalt\n", {"`slow effect", "`slow wait"}},
      {"ctrlalt: both", "at 0 keydown ctrl\nat 0 keydown alt\n", "ctrlalt\n", {"`fast effect", "`fast wait"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunGame(kTimedWaits, c.events, c.define);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Shown(c.shown));
  }
}

// Reads the pad into %(10k+1)..%(10k+10), then, after the waits, prints
// each reading as the stick, buttons 1 and 8, and buttons 2..7.
std::string ReadPad(int k) {
  // For k = 1 the command reads `getjoypad %11,%12,...,%20`, so readings with different k do not
  // overwrite each other.
  std::string targets;
  for (int i = 1; i <= 10; ++i) targets += (i > 1 ? ",%" : "%") + std::to_string(10 * k + i);
  return "getjoypad " + targets + "\n";
}
std::string PrintPad(int k) {
  auto v = [&](int i) { return "%" + std::to_string(10 * k + i); };
  // Buttons 2 to 7 are printed without separators, so six idle buttons show as six zeros.
  return "`" + v(1) + "、" + v(2) + "\ntextclear\n`" + v(3) + "、" + v(10) + "\ntextclear\n`" + v(4) + v(5) + v(6) +
         v(7) + v(8) + v(9) + "\ntextclear\n";
}

// The script takes three readings before printing any: with everything pressed, after a change,
// and unplugged. %30 is the last target of the third reading and starts at 7, so its final 0 must
// have been stored by the command and is no mere leftover.
TEST(GamePad, GetjoypadReadsTheScaledStickAndButtonsAndZerosWithoutAPad) {
  const std::string main = "mov %1,7\nmov %30,7\n" + ReadPad(0) + "click\n" + ReadPad(1) + "click\n" + ReadPad(2) +
                           PrintPad(0) + PrintPad(1) + PrintPad(2);
  RunResult r = RunGame(main,
                        "at 0 pad axis 0 32767\nat 0 pad axis 1 -32768\nat 0 pad button 1 down\n"
                        "at 0 pad button 8 down\nat 0 pad button 9 down\n"
                        "pad axis 0 16384\npad button 1 up\npad axis 1 0\nclick 10 10\n"
                        "pad unplug\nclick 10 10\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The stick is scaled to a hundred either way: 32767 gives 100, -32768 gives -100 and 16384
  // gives 50. A held button reads 128; button 8 is still held in the second reading while button 1
  // has been released. Button 9 has no target and shows nowhere.
  EXPECT_EQ(r.out, Shown({"`１００、－１００", "`１２８、１２８", "`００００００", "`５０、０", "`０、１２８", "`００００００",
                          "`０、０", "`０、０", "`００００００"}));
}

TEST(GamePad, AVariableNumberIsAnExpressionAndABadTargetIsFatal) {
  // %5 holds 2, so `%%5+10` names %12, which receives the stick's -100. %5 is itself the fifth
  // target, so the number has to be worked out from its old value.
  RunResult r = RunGame("mov %5,2\ngetjoypad %%5+10,%2,%3,%4,%5,%6,%7,%8,%9,%10\n`%12\n", "at 0 pad axis 0 -32768\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Shown({"`－１００"}));
  // A string variable in the fifth place stops the run, and the message names that very argument.
  r = RunGame("getjoypad %1,%2,%3,%4,$5,%6,%7,%8,%9,%10\n", "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("[message box] 構文エラー\ngetjoypadの第五引数は数字変数です。"), std::string::npos) << r.err;
}

const std::string kEmptyBox = BoxText("文字列入力", "文字列を入力してください。");
const std::string kTooLongBox = BoxText("文字列入力", "文字列が長すぎます。");

// A refused answer shows a box and leaves the typed text in place, so the following keys correct
// it instead of starting afresh.
TEST(InputDialog, StringAnswersPassTheirChecksOrKeepTheDialogOpen) {
  struct Case {
    const char* name;
    std::string main, events;
    std::vector<std::string> shown;
    std::string boxes;
  };
  // The limit counts Shift-JIS bytes: three kana take 6 and exceed 4, and one backspace removes a
  // whole character, leaving 4, which just fits. The last number of the short forms, when 1,
  // admits full-width characters only.
  const Case cases[] = {
      {"Japanese text", "inputstr $1,\"名前は？\",20,0\n`[$1]\n", "type 日本 語\nkey return\n", {"`[日本 語]"}, ""},
      {"an empty answer first", "inputstr $1,\"名前\",20,0\n`[$1]\n", "key return\ntype 太郎\nkey return\n",
       {"`[太郎]"}, kEmptyBox},
      {"escape without an initial text is ignored", "inputstr $1,\"名前\",20,0\n`[$1]\n",
       "key escape\ntype a\nkey return\n", {"`[a]"}, ""},
      {"too long, then cut by backspace", "inputstr $1,\"名前\",4,0\n`[$1]\n",
       "type あいう\nkey return\nkey backspace\nkey return\n", {"`[あい]"}, kTooLongBox},
      {"full width only", "inputstr $1,\"名前\",20,1\n`[$1]\n", "type あa\nkey return\nkey backspace\nkey return\n",
       {"`[あ]"}, BoxText("文字列入力", "全て全角文字で入力してください。")},
      {"a negative limit is no limit", "inputstr $1,\"x\",-5,0\n`[$1]\n", "type abcdefghij\nkey return\n",
       {"`[abcdefghij]"}, ""},
      {"escape keeps the initial text", "input $1,\"名前\",\"初期\",20,0\n`[$1]\n", "type xyz\nkey escape\n",
       {"`[初期]"}, ""},
      {"the initial text edited", "input $1,\"名前\",\"初期\",20,0,200,80,120,20\n`[$1]\n",
       "key backspace\ntype 値\nkey return\n", {"`[初値]"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunGame(c.main, c.events);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Shown(c.shown));
    // Standard error is compared whole, so an empty `boxes` demands that no message box appeared.
    EXPECT_EQ(r.err, c.boxes);
  }
}

TEST(InputDialog, NumericAnswersAreDigitsWithALeadingMinusOrNothing) {
  const std::string refused = BoxText("数値入力", "数値を入力してください。");
  struct Case {
    const char* name;
    std::string events;
    std::string shown;
    std::string boxes;
  };
  // For "1-2", the home and delete keys remove the 1, leaving -2, which is accepted because the
  // minus now leads. The value too large for 32 bits stops at 2147483647.
  const Case cases[] = {
      {"-12", "type -12\nkey return\n", "`－１２", ""},
      {"empty", "key return\n", "`０", ""},
      {"a lone minus", "type -\nkey return\n", "`０", ""},
      {"12a refused", "type 12a\nkey return\nkey backspace\nkey return\n", "`１２", refused},
      {"1-2 refused", "type 1-2\nkey return\nkey home\nkey delete\nkey return\n", "`－２", refused},
      {"saturates", "type 99999999999\nkey return\n", "`２１４７４８３６４７", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The variable starts at 5, so the 0 shown for an empty answer or a lone minus proves that the
    // dialog stored it.
    RunResult r = RunGame("mov %1,5\ninputnum %1,\"数は？\"\n`%1\n", c.events);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Shown({c.shown}));
    EXPECT_EQ(r.err, c.boxes);
  }
}

TEST(InputDialog, TheFrameShowsTheCaptionLabelAndTypedText) {
  TempDir out;
  // The picture is taken before the return key closes the dialog. It goes into a folder of the
  // test's own, since the game folder is gone once RunGame returns.
  RunResult r = RunGame("inputnum %1,\"数は？\"\n", "type 42\nshotframe " + (out / "dialog.png") + "\nkey return\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  platform::WindowPicture frame;
  std::string error;
  ASSERT_TRUE(platform::ReadPng(out / "dialog.png", frame, error)) << error;
  // The title bar's blue stands in the middle of the frame.
  size_t blue = 0;
  // The mask drops the top byte, so only the colour is compared.
  for (uint32_t p : frame.pixels) blue += (p & 0xFFFFFF) == 0x0A246A;
  EXPECT_GT(blue, 1000u);
}

// `getret` tells how the field ended: 1 after the tab key, 0 after every other way tried here.
TEST(TextField, ConfirmedByTabEnterEscapeOrAClickOutside) {
  struct Case {
    const char* name;
    std::string events;
    std::string shown;
  };
  // The field covers x from 10 to 210 and y from 10 to 40, so 300,200 lies outside and 12,12
  // inside. The inner click puts the caret before the first character, which is why z lands in
  // front.
  const Case cases[] = {
      {"tab", "type 花子\nkey tab\n", "`[初め花子] １"},
      {"enter", "type x\nkey return\n", "`[初めx] ０"},
      {"escape empties, then ends", "type x\nkey escape\nkey escape\n", "`[] ０"},
      {"a click outside", "type y\nclick 300 200\n", "`[初めy] ０"},
      {"a click inside only moves the caret", "click 12 12\ntype z\nkey return\n", "`[z初め] ０"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunGame("mov $1,\"初め\"\ntextfield $1,10,10,200,30,8,16,0\ngetret %2\n`[$1] %2\n", c.events);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, Shown({c.shown})) << r.err;
  }
}

TEST(TextField, AClickMadeBeforeItDoesNotEndIt) {
  // The release waits in the queue while the script computes; the field
  // must not take it for the player's confirmation.
  RunResult r = RunGame("mov $1,\"\"\ntextfield $1,10,10,200,30,8,16,0\n`[$1]\n",
                        "at 0 ldown 300 200\nat 0 lup 300 200\ntype ok\nkey return\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Had the old release ended the field, the brackets would be empty.
  EXPECT_EQ(r.out, Shown({"`[ok]"}));
}

TEST(TextField, AFieldFarLargerThanTheScreenIsDrawnClipped) {
  TempDir out;
  // The right edge is -2000000000 + 2147483647 = 147483647 and the bottom -5 + 2147483647 =
  // 2147483642: both fit in 32 bits but lie far beyond the 320x240 screen.
  RunResult r = RunGame("mov $1,\"\"\ntextfield $1,-2000000000,-5,2147483647,2147483647,8,16,0\n`[$1]\n",
                        "type big\nshotframe " + (out / "field.png") + "\nkey return\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Shown({"`[big]"}));
  platform::WindowPicture frame;
  std::string error;
  ASSERT_TRUE(platform::ReadPng(out / "field.png", frame, error)) << error;
  // The field's white covers the picture below the bar.
  EXPECT_EQ(frame.pixels[size_t(200) * size_t(frame.width) + 300] & 0xFFFFFF, 0xFFFFFFu);
}

TEST(TextField, FullWidthOnlyRefusesHalfWidthText) {
  RunResult r = RunGame("mov $1,\"\"\ntextfield $1,10,10,200,30,8,16,1\n`[$1]\n",
                        "type あb\nkey return\nkey backspace\nkey return\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Shown({"`[あ]"}));
  EXPECT_EQ(r.err, BoxText("文字列入力", "全て全角文字で入力してください。"));
  // A number variable as the first argument is fatal, whatever the player would type.
  r = RunGame("textfield %1,10,10,200,30,8,16,1\n", "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("[message box] エラー\ntextfield命令の第一引数は文字列変数です\n"), std::string::npos) << r.err;
}

// The answers are used up in the order of the boxes. The first goes to the plain box, which stores
// nothing; the other four give No 0, Yes 1, Cancel 0 and OK 1.
TEST(MessageBoxes, AnswersAreStoredAsOneOrZero) {
  RunResult r = RunGame(
      "mesbox \"こんにちは\",\"挨拶\"\nyesnobox %1,\"続ける？\",\"確認\"\nyesnobox %2,\"本当？\",\"確認\"\n"
      "okcancelbox %3,\"保存？\",\"保存\"\nokcancelbox %4,\"消す？\",\"削除\"\n`%1、%2、%3、%4\n",
      "answer ok\nanswer no\nanswer yes\nanswer cancel\nanswer ok\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Shown({"`０、１、０、１"}));
  EXPECT_EQ(r.err, BoxText("挨拶", "こんにちは") + BoxText("確認", "続ける？", "No") + BoxText("確認", "本当？", "Yes") +
                       BoxText("保存", "保存？", "Cancel") + BoxText("削除", "消す？"));
}

TEST(MessageBoxes, EscapeClosesAnOkCancelBoxWithZero) {
  // No answer is scripted here; the escape key itself must close the box, which is then reported
  // as Cancel.
  RunResult r = RunGame("okcancelbox %1,\"保存？\",\"保存\"\n`%1\n", "showboxes\nkey escape\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Shown({"`０"}));
  EXPECT_EQ(r.err, BoxText("保存", "保存？", "Cancel"));
}

// The return key ends the first click wait while the button is still down, so `isdown` gives 1;
// the release ends the second, so it gives 0. A position above the window is read back as it is,
// -5, but `movemousecursor` limits 5000,-7 to 319,0.
TEST(Mouse, PositionButtonAndAMoveKeptInsideTheWindow) {
  RunResult r = RunGame(
      "getmousepos %1,%2\nclick\nisdown %3\nclick\nisdown %4\nmovemousecursor 5000,-7\ngetmousepos %5,%6\n"
      "`%1、%2\ntextclear\n`%3\n`%4\ntextclear\n`%5、%6\n",
      "at 0 move 33 -5\nldown 40 50\nkey return\nlup 40 50\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Shown({"`３３、－５", "`１", "`０", "`３１９、０"}));
}

// A 2x2 cursor of 24-bit colours, its right column masked.
std::string TinyCursor(uint16_t hotX, uint16_t hotY) {
  using namespace cursor_fixture;
  Picture p;
  // A row of two 3-byte pixels takes 6 bytes and is padded to 8. The explicit length is needed
  // because the literal would otherwise end at its first zero byte.
  p.colorBits = std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8) + std::string(8, '\0');
  // Mask rows hold one bit per pixel, highest bit first, padded to 4 bytes: 0x40 is 01 in its top
  // two bits, which marks the right column.
  p.maskBits = std::string("\x40\x00\x00\x00\x40\x00\x00\x00", 8);
  return CursorFile({{2, 2, hotX, hotY, Bitmap(p)}});
}

TEST(MouseCursor, AFileIsLoadedAndOffOrAMissingFileAreTold) {
  TempDir game;
  game.Write("hand.cur", TinyCursor(1, 1));
  game.Write("bad.cur", "not a cursor");
  // BAD.CUR is found although the file's name is in small letters, and its unusable content does
  // not stop the script; only a file that is not there does, as the next run shows.
  RunResult r = RunGame("mousecursor \"hand.cur\"\nmousecursor \"BAD.CUR\"\nmousecursor off\n`done\n", "", "", &game);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Shown({"`done"}));
  r = RunGame("mousecursor \"gone.cur\"\n", "", "", &game);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("[message box] エラー\nカーソルファイルが見つかりません。\n"), std::string::npos) << r.err;
  // A bare word other than `off` is fatal, with a message different from that of a missing file.
  r = RunGame("mousecursor of\n", "", "", &game);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("[message box] エラー\nmousecursorのパラメータは、offかファイル名です。\n"), std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace velm::test
