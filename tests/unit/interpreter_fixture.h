// A clean engine world in process: a script given as text, the interpreter
// run over it, and what it showed.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "commands/executor.h"
#include "core/engine.h"
#include "core/interpreter.h"
#include "core/lexer.h"
#include "core/main_window.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/variables.h"
#include "platform/platform.h"
#include "save/log_list.h"
#include "save/save.h"
#include "interpreter_world.h"
#include "test_backend.h"
#include "test_support.h"
#include "text/text.h"
#include "text/text_window.h"

namespace velm::test {

class InterpreterTest : public ::testing::Test {
 protected:
  InterpreterTest() {
    ResetInterpreterWorld();
    enginePtr = &engine_;
    platform::WindowDesc desc;
    desc.proc = [](platform::WindowHandle, uint32_t, platform::WParam, platform::LParam) -> platform::LResult {
      return 0;
    };
    desc.outerWidth = 64;
    desc.outerHeight = 48;
    engine_.window = platform::CreateWindow(desc);
  }
  ~InterpreterTest() override {
    enginePtr = nullptr;
    ResetInterpreterWorld();
  }

  // The script as one file (UTF-8 here, Shift-JIS in the buffer), labels built.
  void Script(const std::string& utf8) {
    std::string bytes = Sjis(utf8);
    scriptBuffer.assign(bytes.data(), bytes.size());
    scriptLength = int32_t(bytes.size());
    for (int32_t& end : scriptFileEnds) end = scriptLength;
    scriptCursor = 0;
    BuildLabelTable();
  }

  // Runs the main script from the label to the end of the script, which must
  // be reached; the texts shown, UTF-8.
  std::vector<std::string> Run(const char* label = "start", int defineMode = 0) {
    RecordedBox box = RunToError(label, defineMode);
    EXPECT_EQ(Message(box), "ファイルの終端に達しました。") << box.text;
    return Shown();
  }

  // Runs until a fatal error; its box.
  RecordedBox RunToError(const char* label = "start", int defineMode = 0) {
    return ExpectFatal(scope_, [&] {
      JumpToLabel(label);
      InterpretLoop(defineMode);
      ADD_FAILURE() << "the loop returned";
      platform::ExitProcess(1);
    });
  }

  // A main script or a define block of a few lines, run to its end or to
  // its fatal error.
  void Main(const std::string& text) {
    Script("*start\n" + text);
    Run();
  }
  void Define(const std::string& text) {
    Script("*define\n" + text);
    Run("define", 1);
  }
  RecordedBox MainError(const std::string& text) {
    Script("*start\n" + text);
    return RunToError();
  }
  RecordedBox DefineError(const std::string& text) {
    Script("*define\n" + text);
    return RunToError("define", 1);
  }

  // A table of scripts that each end in their fatal error; a null message
  // checks the title alone.
  struct ErrorCase {
    const char* script;
    bool define;
    const char* title;
    const char* message;
  };
  void ExpectErrors(std::initializer_list<ErrorCase> cases) {
    for (const ErrorCase& c : cases) {
      SCOPED_TRACE(c.script);
      const RecordedBox box = c.define ? DefineError(c.script) : MainError(c.script);
      EXPECT_EQ(box.title, c.title);
      if (c.message) {
        EXPECT_EQ(Message(box), c.message);
      }
    }
  }

  // One statement by itself, and main-script lines one at a time: the end
  // of a script is a fatal error, which stops every sound and takes the
  // window with it.
  void Exec(const std::string& line, int defineMode = 0) {
    Script(line + "\n");
    std::string word;
    ReadToken(word);
    SkipBlanks();
    ExecCommand(word, defineMode);
  }
  void Lines(const std::string& text, int defineMode = 0) {
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      Exec(text.substr(at, end - at), defineMode);
      at = end == std::string::npos ? text.size() : end + 1;
    }
  }

  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const std::string& line : scope_.backend.observed) {
      if (line.rfind("[text] ", 0) == 0) texts.push_back(line.substr(7));
    }
    return texts;
  }

  int32_t OffsetOf(const std::string& utf8Needle) const {
    return int32_t(scriptBuffer.view().find(Sjis(utf8Needle)));
  }

  BackendScope scope_;
  Engine engine_;
};

}  // namespace velm::test
