// Choices in the text window: the lists that jump, call or store by the
// item chosen, the choices a script shows its own way (`csel`), the colours,
// sounds and look of choices and system menus, and what a right click does.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "commands/executor.h"
#include "commands/families.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/main_window.h"
#include "core/interpreter.h"
#include "core/lexer.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "input/button_wait.h"
#include "save/save.h"
#include "text/system_menu.h"
#include "text/choice.h"
#include "text/text.h"
#include "text/text_item.h"
#include "text/text_log.h"
#include "text/text_window.h"
#include "text/wait_input.h"

namespace velm {
namespace {

// The labels of the last `select`, `selgosub` or `csel` list, read by
// `cselgoto`.
std::vector<std::string> choiceLabels;

// ReadChoiceList calls this through a plain function pointer and carries on with the push if it
// returns, so a replacement must not return either.
[[noreturn]] void TooManyCustomChoices() {
  ScriptError(SJ("エラー"), SJ("csel命令の選択肢が多すぎます。一度に渡せる選択肢は20個までです。"));
}

// Items whose text is empty are left out; their labels are still read. A
// list may run over several lines, a comma ending each but the last. More
// than `limit` items is the fatal error `tooMany`.
void ReadChoiceList(bool withLabels, std::vector<std::string>& texts, std::vector<std::string>& labels,
                    int32_t limit = kMaxChoiceItems, void (*tooMany)() = TooManyChoices) {
  for (;;) {
    SkipWhitespace();
    std::string text;
    ReadStringExpr(text);
    std::string label;
    if (withLabels) {
      ExpectComma();
      label = ReadLabelArgument();
    }
    // Text and label are pushed together or not at all, so both lists keep equal length and one
    // index serves both. Without labels, empty strings fill the label list.
    if (!text.empty()) {
      // The test comes before the push, so exactly `limit` items fit and the next one is the
      // error.
      if (int64_t(texts.size()) >= limit) tooMany();
      texts.push_back(std::move(text));
      labels.push_back(std::move(label));
    }
    SkipBlanks();
    // The look ahead for a comma may run past the end of the line. When no comma is found, the
    // cursor goes back here, or the next line's start would be swallowed by this statement.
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

// The offset the command's word began at: a right click's hook routine
// returns there, so the choice is shown again. -1 when it cannot be found.
int32_t StatementStart(const char* word) {
  // Works only while the cursor is still right behind the command's word, so callers must ask
  // before they read an argument. With `select ` and the cursor at 107, the blank is stepped over
  // to 106, and 106 - 6 gives 100.
  const int32_t length = int32_t(std::strlen(word));
  int32_t end = scriptCursor;
  while (end > 0 && (scriptBuffer[size_t(end) - 1] == ' ' || scriptBuffer[size_t(end) - 1] == '\t')) --end;
  int32_t at = end - length;
  if (at < 0 || scriptBuffer.view().compare(size_t(at), size_t(length), word) != 0) return -1;
  // A `_` written before the word belongs to the statement: in the example above, with `_` at 99,
  // the result is 99.
  if (at > 0 && scriptBuffer[size_t(at) - 1] == '_') --at;
  return at;
}

// The choice wait with the offset a hook routine returns to.
int32_t WaitForChoice(const std::vector<std::string>& texts, int32_t start) {
  // The offset is set for the length of the wait only; -1 afterwards means that no choice is being
  // shown.
  choiceStatementStart = start;
  const int32_t chosen = SelectWait(texts, TextCursor.column, TextCursor.line);
  choiceStatementStart = -1;
  return chosen;
}

// The wait's ending shared by the three commands; false when the command
// ends without a choice.
bool ChoiceStands() {
  // Both endings use up what they find: a pending reset is carried out here, and the load flag is
  // cleared so that it ends one command only. A caller that gets false must return without jumping
  // or storing.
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
  // Taken first, because ReadChoiceList moves the cursor away from the word.
  const int32_t start = StatementStart(gosub ? "selgosub" : "select");
  std::vector<std::string> texts, labels;
  ReadChoiceList(true, texts, labels);
  // A copy goes to `cselgoto`; the jump below uses the local list, so it does not depend on what
  // choiceLabels holds after the wait.
  choiceLabels = labels;
  const int32_t chosen = WaitForChoice(texts, start);
  // While rgosubActive is set the command ends at once, and ChoiceStands is not even asked, so the
  // reset and load flags stay as they are.
  if (rgosubActive || !ChoiceStands()) return;
  // A negative result or an empty list has no label to go to; the script then goes on behind the
  // statement.
  if (chosen < 0 || size_t(chosen) >= labels.size()) return;
  EndPage();
  if (gosub) {
    // A depth of 999 still passes, 1000 is the error.
    if (CallStack.depth > 999) ScriptError(SJ("スタックエラー"), SJ("gosub文のせいでスタックが溢れました。"));
    // The return address is the position behind the whole list, so it has to be pushed before
    // JumpToLabel moves the cursor.
    PushCallStack(scriptCursor);
  }
  JumpToLabel(labels[size_t(chosen)]);
}

void Select() { SelectCommon(false); }
void SelGosub() { SelectCommon(true); }

// The index is stored without the variable limits.
void SelNum() {
  const int32_t start = StatementStart("selnum");
  const int32_t v = ReadVariableTarget('%', "構文エラー", "selnumの第一引数は数値変数です。");
  ExpectComma();
  std::vector<std::string> texts, labels;
  // No labels are read and choiceLabels is left alone, so a later `cselgoto` still works on the
  // list before this one.
  ReadChoiceList(false, texts, labels);
  const int32_t chosen = WaitForChoice(texts, start);
  if (rgosubActive) return;
  EndPage();
  if (!ChoiceStands()) return;
  // The index starts at 0 and counts only the items shown: from "a", "", "c" the choice of "c"
  // stores 1.
  WriteNumVariable(v, chosen);
}

// ---- custom choices ----------------------------------------------------------------

void Csel() {
  // Nothing is waited for here. The list goes into CselTable and choiceLabels, and the script's
  // own routine at `customsel` shows it, using `getcselstr`, `cselbtn` and `selectbtnwait`, then
  // leaves through `cselgoto`.
  std::vector<std::string> texts, labels;
  ReadChoiceList(true, texts, labels, CselTableT::kCapacity, TooManyCustomChoices);
  // The limit passed above keeps the index inside the table. Slots behind the new list keep the
  // texts of an earlier, longer one; count tells how many are current.
  for (size_t i = 0; i < texts.size(); ++i) CselTable.text[i] = std::move(texts[i]);
  // Must be read before the next line moves the labels away.
  CselTable.count = int32_t(labels.size());
  choiceLabels = std::move(labels);
  checkpointEnabled = 0;
  textWindowDrawn = 1;
  // The screen is composed and shown at once, by effect type 1 with time 0, before the script's
  // routine takes over.
  ComposeRect(nullptr);
  RunEffect(1, 0, std::string(), nullptr);
  // No frame is pushed on the call stack, so `customsel` is reached by a jump and has no return
  // address from here.
  JumpToLabel("customsel");
}

void GetCselNum() {
  const int32_t v = ReadVariableTarget('%', "構文エラー", "getcselnumの第一引数は数字変数です。");
  WriteNumVariable(v, CselTable.count);
  ClampVariables();
}

int32_t NextInt() {
  ExpectComma();
  return EvalIntExpr();
}

// An index outside the table is refused with the command's name.
int32_t ReadIndex(int32_t size, const char* utf8Message) {
  // The bound is the size of the table, not the length of the current list, so an index behind the
  // last item passes as long as the table has that slot.
  const int32_t n = EvalIntExpr();
  if (n < 0 || n >= size) ScriptError(SJ("エラー"), SJ(utf8Message));
  return n;
}

void GetCselStr() {
  const int32_t v = ReadVariableTarget('$', "構文エラー", "getcselstrの第一引数は文字変数です。");
  ExpectComma();
  const int32_t n = ReadIndex(CselTableT::kCapacity, "getcselstrの番号は0から19までです。");
  WriteStrVariable(v, CselTable.text[size_t(n)]);
}

void CselBtn() {
  const int32_t n = ReadIndex(CselTableT::kCapacity, "cselbtnの番号は0から19までです。");
  const int32_t number = NextInt();
  const int32_t x = NextInt();
  const int32_t y = NextInt();
  // A negative count is taken as an empty table, so that the first button lands in slot 0.
  if (ButtonTable.count < 0) ButtonTable.count = 0;
  if (ButtonTable.count >= ButtonTableT::kCapacity) RaiseButtonOverflow();
  ButtonSlot& b = ButtonTable.slots[size_t(ButtonTable.count)];
  b = ButtonSlot{};
  const TextWindowSettingsT& s = TextWindowSettings;
  const int64_t length = int64_t(CselTable.text[size_t(n)].size());
  // The size is estimated from bytes, a two-byte character filling one advance and a one-byte
  // character half: 10 bytes at an advance of 24 are 120 wide. In vertical text the same sum gives
  // the height from lineAdvance, and the width is one column.
  const int64_t width = verticalText ? s.charAdvance : length * s.charAdvance / 2;
  const int64_t height = verticalText ? length * s.lineAdvance / 2 : s.lineAdvance;
  b.number = number;
  b.x = x;
  b.y = y;
  // The products are made in 64 bits and clamped here, so a huge advance cannot wrap around.
  b.width = int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
  b.height = int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
  // The table index is kept as a negative source x, 0 as -1 and 19 as -20, so that index 0 differs
  // from x 0 in an image. It is set before DecodeButtonKind gets the slot.
  b.srcX = -1 - n;
  b.srcY = 0;
  DecodeButtonKind(b);
  CommitButtonSlot();
}

void SelectBtnWait() {
  const int32_t v = ReadVariableTarget('%', "構文エラー", "textbtnwaitの第一引数は数字変数です。");
  // Both modes have to be set before ButtonWait starts.
  ButtonState.textButtonWaitMode = 1;
  ButtonState.selectButtonWait = 1;
  WriteNumVariable(v, ButtonWait());
  ClampVariables();
}

void CselGoto() {
  const int32_t n = EvalIntExpr();
  // The range is that of the last list with labels, which may also come from `select` or
  // `selgosub`. Items left out for their empty text have no number.
  if (n < 0 || size_t(n) >= choiceLabels.size()) {
    ScriptError(SJ("エラー"), SJ("cselgotoの番号に当たる選択肢がありません。"));
  }
  EndPage();
  JumpToLabel(choiceLabels[size_t(n)]);
}

// Blanks, line breaks and comment lines from `at`.
int32_t SkipToStatement(int32_t at) {
  // A comment is skipped up to its line feed, which the next round takes as a line break. The
  // length test ends a comment on the last line that has no line feed.
  for (;;) {
    const unsigned char c = ScriptByte(at);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++at;
    } else if (c == ';') {
      while (at < scriptLength && ScriptByte(at) != '\n') ++at;
    } else {
      return at;
    }
  }
}

// An empty stack, or a `for` frame on top, holds no return address: 0.
void NextCsel() {
  // Stores 1 when the statement at the return address on top of the stack is a `csel`, else 0. The
  // stack is only looked at, not popped.
  const int32_t v = ReadVariableTarget('%', "エラー", "nextcsel命令の第一パラメータは数字変数です。");
  int32_t found = 0;
  const int32_t depth = CallStack.depth;
  if (depth > 0 && depth <= CallStackT::kCapacity) {
    const int32_t back = CallStack.entries[depth - 1];
    if (back >= 0 && back < scriptLength) {
      const int32_t at = SkipToStatement(back);
      const auto wordByte = [](unsigned char c) { return std::isalnum(c) || c == '_'; };
      // The byte behind the four letters must not continue the word, or `cselbtn` and `cselgoto`
      // would count as `csel`.
      found = scriptBuffer.view().compare(size_t(at), 4, "csel") == 0 && !wordByte(ScriptByte(at + 4)) ? 1 : 0;
    }
  }
  WriteNumVariable(v, found);
}

// ---- looks, sounds and the right click ----------------------------------------------

int32_t ReadHashColour(const char* utf8Error) {
  SkipBlanks();
  if (ScriptByte(scriptCursor) != '#') ScriptError(SJ("エラー"), SJ(utf8Error));
  const int32_t colour = int32_t(ParseColor(scriptBuffer.c_str() + scriptCursor + 1));
  // Seven bytes are the `#` and its six digits.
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
  // Replaced as a whole once the three names are read, so the old sounds stay in place until then.
  SelectSounds = std::move(sounds);
}

void MenuSelectColor() {
  constexpr const char* kError = "menuselectcolorのパラメータが違います。";
  MenuSelectColorsT colours;
  colours.on = ReadHashColour(kError);
  ExpectComma();
  colours.off = ReadHashColour(kError);
  ExpectComma();
  colours.noFile = ReadHashColour(kError);
  MenuSelectColors = colours;
}

void MenuSelectVoice() {
  MenuSoundsT sounds;
  // This is the order of the script's arguments; changing it changes which sound each argument
  // sets.
  std::string* const names[] = {&sounds.entry, &sounds.cancel, &sounds.mouseover, &sounds.click,
                                &sounds.warning, &sounds.yes, &sounds.no};
  bool first = true;
  for (std::string* name : names) {
    if (!first) ExpectComma();
    first = false;
    ReadSoundName(*name);
  }
  MenuSounds = std::move(sounds);
}

void MenuSetWindow() {
  MenuWindowSettingsT& m = MenuWindowSettings;
  const int32_t fw = EvalIntExpr();
  const int32_t fh = NextInt();
  const int32_t px = NextInt();
  const int32_t py = NextInt();
  const int32_t bold = NextInt();
  const int32_t shadow = NextInt();
  m.fontWidth = fw;
  m.fontHeight = fh;
  // The script gives the gap between characters, while the setting holds the whole step: a width
  // of 24 and a gap of 2 give 26. Lines work the same way with height and fy's counterpart, the
  // fourth number.
  m.charAdvance = int32_t(std::clamp<int64_t>(int64_t(fw) + px, INT32_MIN, INT32_MAX));
  m.lineAdvance = int32_t(std::clamp<int64_t>(int64_t(fh) + py, INT32_MIN, INT32_MAX));
  m.bold = bold;
  m.shadow = shadow;
  ExpectComma();
  SkipBlanks();
  // The comma is required, the colour is not: without a `#` the former colour stays.
  if (ScriptByte(scriptCursor) == '#') {
    m.colour = int32_t(ParseColor(scriptBuffer.c_str() + scriptCursor + 1));
    scriptCursor += 7;
  }
}

struct ActionWord {
  const char* word;
  int32_t code;
};

// The word at the cursor among `words`; -1 for any other.
template <size_t N>
int32_t ReadActionWord(const ActionWord (&words)[N]) {
  SkipBlanks();
  std::string word;
  ReadToken(word);
  for (const ActionWord& w : words) {
    if (word == w.word) return w.code;
  }
  return -1;
}

// Items up to the end of the line: a caption, a comma and an action word.
void RMenuCommand() {
  static constexpr ActionWord kWords[] = {
      {"lookback", kActionLookback}, {"lookback2", kActionClearPage}, {"windowerase", kActionWindowErase},
      {"reset", kActionReset},       {"resetdlg", kActionResetDialog}, {"skip", kActionSkip},
      {"load", kActionLoad},         {"save", kActionSave},            {"end", kActionEnd},
  };
  rightClickMode = 1;
  // Built aside and put in place at the end, so the command replaces the former menu and does not
  // add to it.
  RMenuT menu;
  for (;;) {
    std::string caption;
    ReadStringExpr(caption);
    ExpectComma();
    const int32_t code = ReadActionWord(kWords);
    if (code < 0) ScriptError(SJ("エラー"), SJ("rmenu命令へのパラメータが間違っています。"));
    if (int32_t(menu.codes.size()) >= RMenuT::kCapacity) {
      ScriptError(SJ("エラー"), SJ("rmenu命令の項目が多すぎます。項目は50個までです。"));
    }
    menu.caption.push_back(std::move(caption));
    menu.codes.push_back(code);
    if (!OptionalComma()) break;
  }
  RMenu = std::move(menu);
}

void RGosub() {
  SetLabelField(HookLabels.rgosub, ReadLabelArgument());
  // The right click has one mode, and the last command to set it wins: 1 for the menu, 2 for the
  // script's routine, -1 for the log, -2 for nothing. `rmode` sets a separate switch and leaves
  // the mode as it is.
  rightClickMode = 2;
}
void RLookback() { rightClickMode = -1; }
void ROff() { rightClickMode = -2; }
void RMode() { rightClickEnabled = EvalIntExpr(); }

// Not an action for SystemCall: the command handles it itself, so the number must differ from
// every kAction code in its table.
constexpr int32_t kAutoModeWord = 100;

void SystemCallCommand() {
  static constexpr ActionWord kWords[] = {
      {"rmenu", -1},
      {"lookback", kActionLookback},
      {"windowerase", kActionWindowErase},
      {"reset", kActionReset},
      {"resetdlg", kActionResetDialog},
      {"skip", kActionSkip},
      {"load", kActionLoad},
      {"save", kActionSave},
      {"loaddlg", kActionLoadDialog},
      {"savedlg", kActionSaveDialog},
      {"automode", kAutoModeWord},
  };
  // A left button release still in the queue is dropped, so that a click made before the command
  // does not act on the screen it opens.
  wait_input::DropQueued(platform::WM_LBUTTONUP);
  SkipBlanks();
  const int32_t at = scriptCursor;
  std::string word;
  ReadToken(word);
  // The word is read twice, first for its text and then for its code, so the cursor goes back
  // between the two.
  scriptCursor = at;
  const int32_t code = ReadActionWord(kWords);
  // -1 is the code of `rmenu` and also the answer for an unknown word, so only the text tells them
  // apart.
  if (code == -1 && word != "rmenu") ScriptError(SJ("エラー"), SJ("systemcall命令へのパラメータが間違っています。"));
  // Only `savedlg` may carry a further string. It is read to move the cursor past it and then
  // dropped.
  if (code == kActionSaveDialog && OptionalComma()) {
    std::string unused;
    ReadStringExpr(unused);
  }
  if (code == kAutoModeWord) {
    // Posted, not called: the window handles it when it next takes messages, and the command
    // returns without going through SystemCall.
    platform::PostMessage(wait_input::MainWindow(), platform::WM_COMMAND, kMenuAuto, 0);
    return;
  }
  inSystemCallCommand = 1;
  SystemCall(code);
  inSystemCallCommand = 0;
  if (resetPending) ResetEngine();
  // Cleared here, or the next choice would take the load for its own ending in ChoiceStands and
  // drop the item chosen.
  gameLoaded = 0;
}

constexpr CommandDef kCommands[] = {
    {"selectcolor", CommandGroup::D, SelectColor},
    {"selectvoice", CommandGroup::D, SelectVoice},
    {"menuselectcolor", CommandGroup::D, MenuSelectColor},
    {"menuselectvoice", CommandGroup::D, MenuSelectVoice},
    {"menusetwindow", CommandGroup::D, MenuSetWindow},
    {"rmenu", CommandGroup::D, RMenuCommand},
    {"rgosub", CommandGroup::D, RGosub},
    {"rlookback", CommandGroup::D, RLookback},
    {"roff", CommandGroup::D, ROff},
    {"csel", CommandGroup::R, Csel},
    {"getcselnum", CommandGroup::R, GetCselNum},
    {"getcselstr", CommandGroup::R, GetCselStr},
    {"cselbtn", CommandGroup::R, CselBtn},
    {"selectbtnwait", CommandGroup::R, SelectBtnWait},
    {"cselgoto", CommandGroup::R, CselGoto},
    {"nextcsel", CommandGroup::R, NextCsel},
    {"rmode", CommandGroup::R, RMode},
    {"systemcall", CommandGroup::R, SystemCallCommand},
    {"select", CommandGroup::R, Select},
    {"selgosub", CommandGroup::R, SelGosub},
    {"selnum", CommandGroup::R, SelNum},
};

}  // namespace

// A const at namespace scope is local to its file by default; `extern` lets other files link to
// it.
extern const CommandFamily kChoiceCommands{"choice", kCommands};

}  // namespace velm
