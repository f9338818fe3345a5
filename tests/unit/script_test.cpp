/*
 * Writes small script files into a temporary directory, loads them and checks the joined text, the
 * label table and the error boxes. A load first builds one buffer from the numbered text files or
 * a scrambled file, then walks it for labels; jumps and error texts work from the resulting
 * offsets and from scriptCursor. This state is global, so the fixture resets what a header line
 * can change, and tests that write further files load again. Fatal errors are caught as recorded
 * boxes and compared in full or by their first line.
 */
#include "core/script.h"

#include <gtest/gtest.h>

#include "core/engine.h"
#include "core/script_error.h"
#include "core/variables.h"
#include "save/log_list.h"
#include "test_backend.h"
#include "test_support.h"

namespace velm {
namespace {

using test::Sjis;

class ScriptTest : public ::testing::Test {
 protected:
  // dir_ is declared before cwd_ because its path is needed here, and it is therefore destroyed
  // after it. The values set are those a script without a header line must leave alone.
  ScriptTest() : cwd_(dir_.path()) {
    ScreenSize = ScreenSizeT{};
    firstGlobalVariable = 200;
    enginePtr = nullptr;
  }
  void Write(const std::string& name, const std::string& text) { dir_.Write(name, text); }
  // The label walk reads the buffer and file ends that LoadScript leaves, so the two run in this
  // order.
  void Load() {
    LoadScript();
    BuildLabelTable();
  }
  template <typename F>
  test::RecordedBox ExpectFatal(F f) {
    return test::ExpectFatal(scope_, f);
  }
  // A missing label is reported and gives -1, so the table is not indexed with a negative number.
  int32_t OffsetOf(const char* label) {
    int32_t i = LabelTable.Find(label);
    EXPECT_GE(i, 0) << label;
    return i < 0 ? -1 : LabelTable.entries[size_t(i)].offset;
  }

  test::TempDir dir_;
  test::CurrentDirScope cwd_;
  test::BackendScope scope_;
};

struct HeaderCase {
  const char* firstLine;
  int32_t width, height, firstGlobal;
};

TEST_F(ScriptTest, HeaderLineSetsScreenSizeAndFirstGlobalVariable) {
  const HeaderCase cases[] = {
      {";mode800,value500", 800, 600, 500},
      {";mode800 ,value300", 800, 600, 200},  // the value must follow at once
      {";value500", 640, 480, 500},
      {";mode400", 400, 300, 200},
      {";mode320,value 42x", 320, 240, 42},
      {";value\t-7", 640, 480, -7},
      {";value", 640, 480, 0},                 // no digits
      {";value4294967297", 640, 480, 1},       // wraps modulo 2^32
      {";mode640,value300", 640, 480, 200},    // not a mode word
      {"; mode800", 640, 480, 200},
  };
  for (const HeaderCase& c : cases) {
    // Both values are put back for each case, since a header changes only what it names: after
    // ";mode800,value500", a leftover 800 x 600 could hide a fault in ";value500".
    ScreenSize = ScreenSizeT{};
    firstGlobalVariable = 200;
    Write("0.txt", std::string(c.firstLine) + "\n*define\n");
    Load();
    EXPECT_EQ(ScreenSize.width, c.width) << c.firstLine;
    EXPECT_EQ(ScreenSize.height, c.height) << c.firstLine;
    EXPECT_EQ(firstGlobalVariable, c.firstGlobal) << c.firstLine;
  }
}

TEST_F(ScriptTest, LabelOffsetsAndNames) {
  // Four of the five asterisks make labels: with blanks before it, with a command after it, and at
  // the very end without a line feed. Names are kept in lower case.
  Write("0.txt", "*Start\nmov %0,1\n  *loop wait 100\nx *inline\n*Last   \r\n\t*tab");
  Load();
  EXPECT_EQ(labelCount, 4);
  // Alone on its line: the next line. With a command: the command.
  EXPECT_EQ(scriptBuffer.substr(size_t(OffsetOf("start")), 8), "mov %0,1");
  EXPECT_EQ(scriptBuffer.substr(size_t(OffsetOf("loop")), 8), "wait 100");
  EXPECT_EQ(LabelTable.Find("inline"), -1);  // not the first thing on its line
  // Text files lose their CR; the blanks after the name are passed.
  EXPECT_EQ(ScriptByte(OffsetOf("last") - 1), '\n');
  EXPECT_EQ(scriptBuffer.substr(size_t(OffsetOf("last")), 2), "\t*");
  EXPECT_EQ(LabelTable.entries[0].name.view(), "start");
  EXPECT_EQ(ScriptByte(scriptLength), 0);
}

TEST_F(ScriptTest, JumpIsCaseInsensitiveAndLogsTheLabel) {
  Write("0.txt", "*Start\nabc\n");
  Load();
  scriptCursor = 0;
  JumpToLabel("START");
  EXPECT_EQ(scriptBuffer.substr(size_t(scriptCursor), 3), "abc");
  // The log holds the name in the table's lower case, while the error below quotes the label as
  // the caller wrote it.
  EXPECT_TRUE(LabelLogList.Contains("start"));
  auto box = ExpectFatal([] { JumpToLabel("NoSuch"); });
  EXPECT_EQ(box.title, "ラベルエラー");
  EXPECT_EQ(box.text.substr(0, box.text.find('\n')), "ラベル*NoSuchは存在しません");
}

TEST_F(ScriptTest, NumberedFilesWithGapsAndLeadingZeroNames) {
  Write("0.txt", "abc");
  Write("2.txt", "*x\r\nrest");
  Write("05.txt", "five-with-zero");
  Write("5.txt", "five");
  Write("07.txt", "seven");
  Load();
  EXPECT_EQ(scriptFromTextFiles, 1);
  // A file's end is the offset of the line feed added after it, so "abc" ends at 3, and the empty
  // place of 1.txt ends at 4.
  EXPECT_EQ(scriptFileEnds[0], 3);
  EXPECT_EQ(scriptFileEnds[1], 4);  // a missing number still adds a line feed
  EXPECT_EQ(OffsetOf("x"), 8);      // two line feeds after 0.txt's text, then "*x\n"
  EXPECT_NE(scriptBuffer.find("five\n"), std::string::npos);
  EXPECT_EQ(scriptBuffer.find("five-with-zero"), std::string::npos);  // 5.txt wins
  EXPECT_NE(scriptBuffer.find("seven"), std::string::npos);
  // "abc", "*x" and "rest" with one line feed between them, "five" and "seven", then one added
  // line feed for each of the 100 file numbers.
  EXPECT_EQ(scriptLength, int32_t(3 + 7 + 4 + 5 + 100));
}

TEST_F(ScriptTest, ZeroPaddedFirstFileAndCaseOfNames) {
  Write("00.TXT", "*define\n");
  Load();
  EXPECT_EQ(scriptFromTextFiles, 1);
  EXPECT_GE(LabelTable.Find("define"), 0);
}

TEST_F(ScriptTest, ScrambledScripts) {
  // XOR with the same key undoes itself, so this one function writes what the loader can read. The
  // files pile up through the test, which shows the order of preference with the lesser ones still
  // present.
  auto scramble = [](std::string s, unsigned char key) {
    for (char& c : s) c = char(static_cast<unsigned char>(c) ^ key);
    return s;
  };
  Write("velmsrc.dat", scramble("*fromdat\r\nx", kDatScrambleKey));
  Load();
  EXPECT_EQ(scriptFromTextFiles, 0);
  EXPECT_EQ(scriptBuffer, "*fromdat\r\nx\n");  // binary read keeps the CR, one LF added
  EXPECT_EQ(scriptFileEnds[0], 0);
  EXPECT_EQ(scriptFileEnds[99], kLastFileEndDefault);
  // The CR is not a line feed: the label continues at it.
  EXPECT_EQ(ScriptByte(OffsetOf("fromdat")), '\r');

  Write("velmsrc.zat", scramble("*fromzat\n", kZatScrambleKey));
  Load();
  EXPECT_GE(LabelTable.Find("fromzat"), 0);  // .zat before .dat

  Write("0.txt", "*fromtext\n");
  Load();
  EXPECT_GE(LabelTable.Find("fromtext"), 0);  // text files before both
}

TEST_F(ScriptTest, NoScriptAtAllIsOneHundredLineFeeds) {
  Load();
  EXPECT_EQ(scriptBuffer, std::string(100, '\n'));
  auto box = ExpectFatal([] { JumpToLabel("define"); });
  EXPECT_EQ(box.text, "ラベル*defineは存在しません\n\n00.txt line:1\n");
}

TEST_F(ScriptTest, DuplicateLabelsAreFatal) {
  Write("0.txt", "*start\nabc\n*START\n");
  auto box = ExpectFatal([this] { Load(); });
  EXPECT_EQ(box.title, "エラー");
  // The context stops at the cursor, just after the second name. Markers stand after line feeds,
  // ">" for the current line and "|" for those before, so the buffer's first line has none.
  EXPECT_EQ(box.text, "ラベル*startの多重定義です。\n\n0.txt line:3\n*start\n|abc\n>*START");
}

TEST_F(ScriptTest, TenThousandLabelsFitTheNextIsFatal) {
  std::string text;
  for (int i = 0; i < 10000; ++i) text += "*l" + std::to_string(i) + "\n";
  Write("0.txt", text);
  Load();
  EXPECT_EQ(labelCount, 10000);
  Write("0.txt", text + "*one_more\n");
  auto box = ExpectFatal([this] { Load(); });
  EXPECT_EQ(box.title, "エラー");
  EXPECT_EQ(box.text.substr(0, box.text.find('\n')), "ラベルが5000を超えました。");
}

TEST_F(ScriptTest, OverlongLabelIsATokenError) {
  // A name of 254 bytes is accepted. One of 300 is refused, and the message quotes its first 255.
  Write("0.txt", "*" + std::string(254, 'a') + "\n");
  Load();
  EXPECT_EQ(labelCount, 1);
  Write("0.txt", "*" + std::string(300, 'b') + "\n");
  auto box = ExpectFatal([this] { Load(); });
  EXPECT_EQ(box.title, "命令エラー");
  EXPECT_EQ(box.text.substr(0, box.text.find('\n')), "長すぎるトークンです:" + std::string(255, 'b'));
}

TEST_F(ScriptTest, ErrorBoxNamesFileAndLineAndShowsContext) {
  // Files 0..12 exist; the error is on the fifth line of 12.txt.
  for (int i = 0; i < 12; ++i) Write(std::to_string(i) + ".txt", "line a\nline b\n");
  Write("12.txt", "one\ntwo\nthree\nfour\n  five *x");
  Load();
  // The context holds the text before the cursor, so it ends with "five " and leaves out the
  // label. Only the two lines before the current one are shown.
  scriptCursor = int32_t(scriptBuffer.find("*x"));
  EXPECT_EQ(FormatScriptErrorText("E"), "E\n\n12.txt line:5\n\n|three\n|four\n>  five ");

  // The first line of 0.txt: no marker before it.
  scriptCursor = 4;
  EXPECT_EQ(FormatScriptErrorText("E"), "E\n\n0.txt line:1\nline");
}

TEST_F(ScriptTest, ErrorBoxForZeroPaddedAndScrambledScripts) {
  Write("00.txt", "a\nb\n");
  Write("03.txt", "c\nd\n");
  Load();
  scriptCursor = int32_t(scriptBuffer.find('d'));
  // The empty line above c is the line feed added for the missing 02.txt. The cursor stands at the
  // start of its line, so nothing follows the ">".
  EXPECT_EQ(FormatScriptErrorText("E"), "E\n\n03.txt line:2\n\n|\n|c\n>");

  // Text files win over velmsrc.dat, so they must be gone before the scrambled script can be
  // loaded.
  std::remove((dir_ / "00.txt").c_str());
  std::remove((dir_ / "03.txt").c_str());
  std::string src;
  for (int i = 0; i < 150; ++i) src += "x\n";
  for (char& c : src) c = char(static_cast<unsigned char>(c) ^ kDatScrambleKey);
  Write("velmsrc.dat", src);
  Load();
  // The file index reaches the last slot after 100 bytes; lines count from there.
  scriptCursor = 200;
  EXPECT_EQ(FormatScriptErrorText("E").substr(0, 19), "E\n\n099.txt line:52\n");
  // The script is not loaded again: the name in the box depends on whether 99.txt exists when the
  // text is formatted.
  Write("99.txt", "");
  EXPECT_EQ(FormatScriptErrorText("E").substr(0, 18), "E\n\n99.txt line:52\n");
}

TEST_F(ScriptTest, LongContextKeepsItsEndOnACharacterBoundary) {
  std::string line;
  for (int i = 0; i < 3000; ++i) line += "\x82\xa0";  // one line of 6000 bytes
  Write("0.txt", line + "*end");
  Load();
  scriptCursor = int32_t(line.size());
  std::string box = FormatScriptErrorText("E");
  std::string context = box.substr(std::string("E\n\n0.txt line:1\n").size());
  // At most 1999 bytes fit, an odd number, and the characters take two each. The three size checks
  // together allow only 1998, so no character is cut in half.
  EXPECT_LE(context.size(), 1999u);
  EXPECT_GE(context.size(), 1998u);
  EXPECT_EQ(context.size() % 2, 0u);
  EXPECT_EQ(context.substr(context.size() - 2), "\x82\xa0");
}

TEST_F(ScriptTest, FatalErrorShowsTheBoxWithTheGivenTitle) {
  Write("0.txt", "*a\n");
  Load();
  scriptCursor = 1;
  // The engine takes Shift_JIS text, while the recorded box is compared as UTF-8. With the cursor
  // at 1, the context is the asterisk alone.
  auto box = ExpectFatal([] { ScriptError(Sjis("構文エラー").c_str(), Sjis("テキスト").c_str()); });
  EXPECT_EQ(box.title, "構文エラー");
  EXPECT_EQ(box.text, "テキスト\n\n0.txt line:1\n*");
  EXPECT_EQ(box.type, platform::MB_OK);
}

}  // namespace
}  // namespace velm
