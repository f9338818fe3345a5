// Choices in the text window: the lists that jump, call or store by the
// item chosen, and the colours and sounds of the items.
#include <string>
#include <vector>

#include "commands/families.h"
#include "core/interpreter.h"
#include "core/lexer.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "text/choice.h"
#include "text/text.h"
#include "text/text_item.h"
#include "text/text_log.h"
#include "text/text_window.h"

namespace velm {
namespace {

// Items whose text is empty are left out; their labels are still read. A
// list may run over several lines, a comma ending each but the last.
void ReadChoiceList(bool withLabels, std::vector<std::string>& texts, std::vector<std::string>& labels) {
  for (;;) {
    SkipWhitespace();
    std::string text;
    ReadStringExpr(text);
    std::string label;
    if (withLabels) {
      ExpectComma();
      label = ReadLabelArgument();
    }
    if (!text.empty()) {
      if (int64_t(texts.size()) >= kMaxChoiceItems) TooManyChoices();
      texts.push_back(std::move(text));
      labels.push_back(std::move(label));
    }
    SkipBlanks();
    const int32_t end = scriptCursor;
    SkipWhitespace();
    if (ScriptByte(scriptCursor) != ',') {
      // The statement ends on its own line.
      scriptCursor = end;
      return;
    }
    ++scriptCursor;
  }
}

// The wait's ending shared by the three commands; false when the command
// ends without a choice.
bool ChoiceStands() {
  if (resetPending) {
    ResetEngine();
    return false;
  }
  if (gameLoaded) {
    gameLoaded = 0;
    return false;
  }
  return true;
}

void EndPage() {
  ClearTextPage();
  CommitLogPage();
}

void SelectCommon(bool gosub) {
  std::vector<std::string> texts, labels;
  ReadChoiceList(true, texts, labels);
  const int32_t chosen = SelectWait(texts, TextCursor.column, TextCursor.line);
  if (rgosubActive || !ChoiceStands()) return;
  if (chosen < 0 || size_t(chosen) >= labels.size()) return;
  EndPage();
  if (gosub) {
    if (CallStack.depth > 999) ScriptError(SJ("スタックエラー"), SJ("gosub文のせいでスタックが溢れました。"));
    PushCallStack(scriptCursor);
  }
  JumpToLabel(labels[size_t(chosen)]);
}

void Select() { SelectCommon(false); }
void SelGosub() { SelectCommon(true); }

// The index is stored without the variable limits.
void SelNum() {
  const int32_t v = ReadVariableTarget('%', "構文エラー", "selnumの第一引数は数値変数です。");
  ExpectComma();
  std::vector<std::string> texts, labels;
  ReadChoiceList(false, texts, labels);
  const int32_t chosen = SelectWait(texts, TextCursor.column, TextCursor.line);
  if (rgosubActive) return;
  EndPage();
  if (!ChoiceStands()) return;
  WriteNumVariable(v, chosen);
}

int32_t ReadHashColour(const char* utf8Error) {
  SkipBlanks();
  if (ScriptByte(scriptCursor) != '#') ScriptError(SJ("エラー"), SJ(utf8Error));
  const int32_t colour = int32_t(ParseColor(scriptBuffer.c_str() + scriptCursor + 1));
  scriptCursor += 7;
  return colour;
}

void SelectColor() {
  constexpr const char* kError = "selectcolorのパラメータが違います。";
  const int32_t on = ReadHashColour(kError);
  ExpectComma();
  SelectColors.on = on;
  SelectColors.off = ReadHashColour(kError);
}

void ReadSoundName(std::string& name) {
  ReadStringExpr(name);
  TruncateSjis(name, kChoiceSoundNameLimit);
}

void SelectVoice() {
  SelectSoundsT sounds;
  ReadSoundName(sounds.entry);
  ExpectComma();
  ReadSoundName(sounds.mouseover);
  ExpectComma();
  ReadSoundName(sounds.click);
  SelectSounds = std::move(sounds);
}

// TODO: csel, the custom-choice commands, the menu looks and the
// right-click settings come with the system call.
constexpr CommandDef kCommands[] = {
    {"selectcolor", CommandGroup::D, SelectColor},
    {"selectvoice", CommandGroup::D, SelectVoice},
    {"select", CommandGroup::R, Select},
    {"selgosub", CommandGroup::R, SelGosub},
    {"selnum", CommandGroup::R, SelNum},
};

}  // namespace

extern const CommandFamily kChoiceCommands{"choice", kCommands};

}  // namespace velm
