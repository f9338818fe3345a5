// The debug window: where a trace says a command is, what its box holds
// and how that text is bounded, "debuglog.txt", the step box and closing.
#include "core/debug_window.h"

#include <gtest/gtest.h>

#include <string>

#include "core/engine.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "interpreter_world.h"
#include "platform/platform.h"
#include "platform/ui/debug_panel.h"
#include "test_backend.h"
#include "test_support.h"

namespace velm {
namespace {

class DebugWindowTest : public ::testing::Test {
 protected:
  DebugWindowTest() {
    test::ResetInterpreterWorld();
    debugLogToFile = 0;
  }
  ~DebugWindowTest() override {
    if (platform::ui::DebugPanelWindow()) platform::DestroyWindow(platform::ui::DebugPanelWindow());
    debugLogToFile = 0;
    debugLogHook = nullptr;
    test::ResetInterpreterWorld();
  }

  // Numbered files, each ending in its line feed, as the loader joins them.
  void Load(const std::vector<std::string>& files) {
    std::string bytes;
    for (int32_t& end : scriptFileEnds) end = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      bytes += files[i];
      scriptFileEnds[i] = int32_t(bytes.size()) - 1;
    }
    for (size_t i = files.size(); i < size_t(kScriptFiles); ++i) scriptFileEnds[i] = kLastFileEndDefault;
    scriptBuffer.assign(bytes.data(), bytes.size());
    scriptLength = int32_t(bytes.size());
  }

  std::string Text() { return platform::ui::DebugPanelText(); }

  test::BackendScope scope_;
};

TEST_F(DebugWindowTest, TheTraceNamesTheFileAndLineTheErrorBoxWouldName) {
  // An empty file between two, and a first line the cursor can sit on.
  Load({"mov %0, 1\n*a\nadd %0, 2\n", "\n", "goto *a\ninc %1\n", "end\n"});
  CreateDebugWindow();
  ASSERT_TRUE(DebugWindowOpen());
  const std::string script(scriptBuffer.data(), size_t(scriptLength));
  for (const char* at : {"mov %0, 1", "add %0, 2", "goto *a", "inc %1", "end"}) {
    SCOPED_TRACE(at);
    // Behind the command word, as the executor traces it.
    const std::string word = std::string(at).substr(0, std::string(at).find(' '));
    scriptCursor = int32_t(script.find(at) + word.size());
    TraceCommand(word);
    const std::string text = Text();
    const std::string place = text.substr(0, text.find(' ', text.find("line:")));
    EXPECT_EQ(text.substr(text.find("\r\n> ") + 4), at);
    test::RecordedBox box = test::ExpectFatal(scope_, [] { ScriptError("エラー", "x"); });
    // (The box writes "0N.txt" for a file not on disk.)
    EXPECT_NE(box.text.find(place + "\n"), std::string::npos) << place << "\n" << box.text;
  }
}

TEST_F(DebugWindowTest, TheBoxShowsTheLastCommandAndTheReadsSinceWithinItsBuffer) {
  Load({"mov %1, %2\n"});
  CreateDebugWindow();
  scriptCursor = 3;
  TraceCommand("mov");
  DebugLogWrite("read one");
  DebugLogWrite("read two");
  EXPECT_EQ(Text(), std::string("0.txt line:1 ") + SJ("命令:") + "mov\r\n> mov %1, %2\r\nread one\r\nread two");
  TraceCommand("mov");
  EXPECT_EQ(Text(), std::string("0.txt line:1 ") + SJ("命令:") + "mov\r\n> mov %1, %2");

  // A source line of two-byte characters longer than the buffer, one byte
  // off so that the limit falls inside a character.
  const std::string wide = SJ("あ");
  std::string longLine = "x ";
  for (int i = 0; i < 1500; ++i) longLine += wide;
  Load({"x" + longLine + "\n"});
  scriptCursor = 1;
  TraceCommand("xx");
  std::string text = Text();
  EXPECT_LE(text.size(), 999u);
  EXPECT_GT(text.size(), 990u);
  const size_t head = text.find("> ") + 2;
  EXPECT_EQ((text.size() - head - 3) % 2, 0u) << "cut between two characters";
  // Full: a read appends nothing more.
  DebugLogWrite("more");
  EXPECT_EQ(Text(), text);

  // A string trace of 2047 bytes behind a short trace.
  Load({"mov $1, $2\n"});
  scriptCursor = 3;
  TraceCommand("mov");
  std::string read = "z";
  while (read.size() + 2 <= 2047) read += wide;
  DebugLogWrite(read.c_str());
  text = Text();
  EXPECT_LE(text.size(), 999u);
  EXPECT_GT(text.size(), 990u);
  const size_t tail = text.find("\r\nz") + 3;
  EXPECT_EQ((text.size() - tail) % 2, 0u) << "cut between two characters";
}

TEST_F(DebugWindowTest, DebuglogAppendsTracesAndReadsToTheFile) {
  test::TempDir dir;
  test::CurrentDirScope inDir(dir.path());
  Load({"wait 1\nmov %1, %2\n"});
  CreateDebugWindow();
  scriptCursor = 4;
  TraceCommand("wait");  // not written: debuglog is off
  debugLogToFile = 1;
  scriptCursor = 10;
  TraceCommand("mov");
  DebugLogWrite("two\nlines");
  EXPECT_EQ(dir.Read("debuglog.txt"),
            std::string("0.txt line:2 ") + SJ("命令:") + "mov\r\n> mov %1, %2\r\ntwo\r\nlines\r\n");
}

TEST_F(DebugWindowTest, TheWindowSitsUnderTheMainOneAndItsCloseBoxEndsTracing) {
  platform::WindowDesc main;
  main.x = 100;
  main.y = 50;
  main.outerWidth = 660;
  main.outerHeight = 500;
  main.visible = true;
  platform::CreateWindow(main);
  Load({"end\n"});
  CreateDebugWindow();
  const platform::WindowHandle panel = platform::ui::DebugPanelWindow();
  ASSERT_NE(panel, 0u);
  int32_t x = 0, y = 0;
  platform::GetWindowPosition(panel, x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50 + ScreenSize.height + 40);
  EXPECT_EQ(platform::GetWindowText(panel), SJ("デバッグウィンドウ"));
  // Opening it again keeps the one window.
  CreateDebugWindow();
  EXPECT_EQ(platform::ui::DebugPanelWindow(), panel);

  // A click on the step box ticks it, a second one clears it.
  const platform::Rect box = platform::ui::kDebugCheckBox;
  const platform::LParam at = platform::MakeLParam(box.left + 3, box.top + 5);
  platform::SendMessage(panel, platform::WM_LBUTTONDOWN, 0, at);
  EXPECT_TRUE(DebugStepChecked());
  EXPECT_EQ(platform::ui::DescribeDebugPanel(), "[x] ステップ実行\n\n");
  platform::SendMessage(panel, platform::WM_LBUTTONDOWN, 0, at);
  EXPECT_FALSE(DebugStepChecked());
  platform::SendMessage(panel, platform::WM_LBUTTONDOWN, 0, at);

  platform::SendMessage(panel, platform::WM_CLOSE, 0, 0);
  EXPECT_FALSE(platform::IsWindow(panel));
  EXPECT_FALSE(DebugWindowOpen());
  EXPECT_FALSE(DebugStepChecked());
  EXPECT_EQ(platform::ui::DescribeDebugPanel(), "no debug window\n");
  scriptCursor = 3;
  TraceCommand("end");  // nothing to show it in
  CreateDebugWindow();
  EXPECT_TRUE(DebugWindowOpen());
  EXPECT_FALSE(DebugStepChecked()) << "a new window starts unticked";
}

}  // namespace
}  // namespace velm
