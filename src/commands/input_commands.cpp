// Asking the player directly and reading the input devices: message boxes,
// the input dialogs and the text field, the mouse, the game controller, and
// the define-block switches of the button wait and the skip key.
#include <algorithm>
#include <string>

#include "archive/archive.h"
#include "commands/executor.h"
#include "commands/families.h"
#include "core/dialogs.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/main_window.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "input/input.h"
#include "input/text_field.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace velm {
namespace {

using platform::MessageBox;

int32_t NumTarget(const char* utf8Message) { return ReadVariableTarget('%', "構文エラー", utf8Message); }
int32_t StrTarget(const char* utf8Message) { return ReadVariableTarget('$', "構文エラー", utf8Message); }

platform::WindowHandle MainWindow() { return enginePtr ? enginePtr->window : 0; }

// A box the script opens holds the window's timer while it is open.
int ScriptMessageBox(const std::string& text, const std::string& title, uint32_t type) {
  const platform::WindowHandle window = MainWindow();
  if (window) platform::KillTimer(window, kMainTimerId);
  const int answer = MessageBox(window, text, title, type);
  if (window) platform::SetTimer(window, kMainTimerId, kMainTimerPeriodMs);
  return answer;
}

// ", text, title" behind a box's target.
void ReadBoxTexts(std::string& text, std::string& title) {
  ExpectComma();
  ReadStringExpr(text);
  ExpectComma();
  ReadStringExpr(title);
}

void MesBox() {
  std::string text, title;
  ReadStringExpr(text);
  ExpectComma();
  ReadStringExpr(title);
  ScriptMessageBox(text, title, platform::MB_OK);
}

void YesNoBox() {
  const int32_t v = NumTarget("yesnoboxの引数は数字変数です。");
  std::string text, title;
  ReadBoxTexts(text, title);
  WriteNumVariable(v, ScriptMessageBox(text, title, platform::MB_YESNO) == platform::IDYES ? 1 : 0);
}

void OkCancelBox() {
  const int32_t v = NumTarget("okcancelboxの引数は数字変数です。");
  std::string text, title;
  ReadBoxTexts(text, title);
  WriteNumVariable(v, ScriptMessageBox(text, title, platform::MB_OKCANCEL) == platform::IDOK ? 1 : 0);
}

// The prompt and initial text are cut where the dialog's buffers end.
constexpr size_t kDialogTextLimit = 255;

// The optional four sizes (points) behind a dialog's arguments.
void ReadDialogSizes() {
  InputDialogRect.given = 0;
  if (!OptionalComma()) return;
  InputDialogRect.dialogWidth = EvalIntExpr();
  ExpectComma();
  InputDialogRect.dialogHeight = EvalIntExpr();
  ExpectComma();
  InputDialogRect.editWidth = EvalIntExpr();
  ExpectComma();
  InputDialogRect.editHeight = EvalIntExpr();
  InputDialogRect.given = 1;
}

void ReadPrompt() {
  ExpectComma();
  ReadStringExpr(InputDialog.text);
  TruncateSjis(InputDialog.text, kDialogTextLimit);
}

// "maxlen, fullwidth [, sizes]", then the dialog; $v takes the answer.
void StringDialog(int32_t v) {
  ExpectComma();
  InputDialog.maxLength = EvalIntExpr();
  ExpectComma();
  InputDialog.fullWidthOnly = EvalIntExpr();
  ReadDialogSizes();
  OpenInputDialog();
  WriteStrVariable(v, InputDialog.text);
}

void InputStr() {
  const int32_t v = StrTarget("inputstrの第一引数は文字変数です。");
  ReadPrompt();
  InputDialog.initialText.clear();
  StringDialog(v);
}

void Input() {
  const int32_t v = StrTarget("inputの第一引数は文字変数です。");
  ReadPrompt();
  ExpectComma();
  ReadStringExpr(InputDialog.initialText);
  TruncateSjis(InputDialog.initialText, kDialogTextLimit);
  StringDialog(v);
}

void InputNum() {
  const int32_t v = NumTarget("inputnumの第一引数は数字変数です。");
  ReadPrompt();
  InputDialog.initialText.clear();
  InputDialog.maxLength = -1;
  InputDialog.fullWidthOnly = 0;
  ReadDialogSizes();
  OpenInputDialog();
  WriteNumVariable(v, DecimalAnswer(InputDialog.text));
}

void TextField() {
  TextFieldRequest r;
  r.variable = ReadVariableTarget('$', "エラー", "textfield命令の第一引数は文字列変数です");
  int32_t* const numbers[] = {&r.left, &r.top, &r.right, &r.bottom, &r.fontWidth, &r.fontHeight, &r.fullWidthOnly};
  for (int32_t* n : numbers) {
    ExpectComma();
    *n = EvalIntExpr();
  }
  RunTextField(r);
}

void GetMousePos() {
  const int32_t vx = NumTarget("getmouseposの第一引数は数字変数です。");
  ExpectComma();
  const int32_t vy = NumTarget("getmouseposの第ニ引数は数字変数です。");
  int32_t x = 0, y = 0;
  if (!platform::GetCursorClientPos(MainWindow(), x, y)) x = y = 0;
  WriteNumVariable(vx, x);
  WriteNumVariable(vy, y);
}

// Kept inside the window: a script cannot throw the player's pointer onto
// another program.
void MoveMouseCursor() {
  const int32_t x = EvalIntExpr();
  ExpectComma();
  const int32_t y = EvalIntExpr();
  platform::SetCursorClientPos(MainWindow(), std::clamp(x, 0, std::max(ScreenSize.width - 1, 0)),
                               std::clamp(y, 0, std::max(ScreenSize.height - 1, 0)));
}

void IsDown() {
  const int32_t v = NumTarget("isdownの引数は数字変数です。");
  WriteNumVariable(v, GetActiveKeyState(platform::VK_LBUTTON) ? 1 : 0);
}

void MouseCursor() {
  SkipBlanks();
  if (ScriptByte(scriptCursor) == 'o') {
    std::string word;
    ReadToken(word);
    if (word != "off") ScriptError(SJ("エラー"), SJ("mousecursorのパラメータは、offかファイル名です。"));
    platform::SetCursor(0);
    mouseCursorHandle = 0;
    return;
  }
  std::string name;
  ReadStringExpr(name);
  std::string path = name;
  bool extracted = false;
  if (!platform::FileExists(path)) {
    if (!ExtractArchivedFile(path)) ScriptError(SJ("エラー"), SJ("カーソルファイルが見つかりません。"));
    extracted = true;
  }
  // A file that is no cursor we can read leaves the arrow.
  const platform::CursorHandle cursor = platform::LoadCursorFromFile(path);
  if (extracted) RemoveExtractedFile(path);
  platform::SetCursor(cursor);
  mouseCursorHandle = cursor;
}

// The ten targets' numbers are integer expressions; each is cleared as soon
// as it is read, so a pad that cannot be read leaves zeros.
void GetJoyPad() {
  static const char* const kMessages[10] = {
      "getjoypadの第一引数は数字変数です。", "getjoypadの第ニ引数は数字変数です。", "getjoypadの第三引数は数字変数です。",
      "getjoypadの第四引数は数字変数です。", "getjoypadの第五引数は数字変数です。", "getjoypadの第六引数は数字変数です。",
      "getjoypadの第七引数は数字変数です。", "getjoypadの第八引数は数字変数です。", "getjoypadの第九引数は数字変数です。",
      "getjoypadの第十引数は数字変数です。"};
  int32_t targets[10];
  for (int i = 0; i < 10; ++i) {
    if (i > 0) ExpectComma();
    SkipBlanks();
    if (ScriptByte(scriptCursor) != '%') ScriptError(SJ("構文エラー"), SJ(kMessages[i]));
    ++scriptCursor;
    targets[i] = EvalIntExpr();
    WriteNumVariable(targets[i], 0);
  }
  const GameControllerReading pad = ReadGameController();
  WriteNumVariable(targets[0], pad.x);
  WriteNumVariable(targets[1], pad.y);
  for (int i = 0; i < 8; ++i) WriteNumVariable(targets[2 + i], pad.buttons[i]);
}

void UseWheel() { ButtonWaitOptions.wheelInput = 1; }
void UseEscSpc() { ButtonWaitOptions.escSpace = 1; }
void CtrlAlt() { ctrlAltSkip = 1; }

constexpr CommandDef kCommands[] = {
    {"mesbox", CommandGroup::A, MesBox},
    {"mousecursor", CommandGroup::A, MouseCursor},
    {"okcancelbox", CommandGroup::A, OkCancelBox},
    {"yesnobox", CommandGroup::A, YesNoBox},
    {"ctrlalt", CommandGroup::D, CtrlAlt},
    {"useescspc", CommandGroup::D, UseEscSpc},
    {"usewheel", CommandGroup::D, UseWheel},
    {"getjoypad", CommandGroup::R, GetJoyPad},
    {"getmousepos", CommandGroup::R, GetMousePos},
    {"input", CommandGroup::R, Input},
    {"inputnum", CommandGroup::R, InputNum},
    {"inputstr", CommandGroup::R, InputStr},
    {"isdown", CommandGroup::R, IsDown},
    {"movemousecursor", CommandGroup::R, MoveMouseCursor},
    {"textfield", CommandGroup::R, TextField},
};

}  // namespace

extern const CommandFamily kInputCommands{"input", kCommands};

}  // namespace velm
