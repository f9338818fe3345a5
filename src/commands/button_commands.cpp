// Buttons: the image of their lit looks, the areas and sprites that are
// buttons, the options of the button wait, the waits themselves and the
// inline text buttons of the page.
#include <algorithm>
#include <string>

#include "commands/executor.h"
#include "commands/families.h"
#include "core/expr.h"
#include "core/lexer.h"
#include "core/script.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "graphics/image_load.h"
#include "graphics/sprites.h"
#include "input/button_wait.h"
#include "input/input.h"
#include "text/text.h"

namespace velm {
namespace {

constexpr size_t kImageNameLimit = 255;

// Returns a reference, so each `O().x = ...` below writes straight into the shared
// ButtonWaitOptions.
ButtonWaitOptionsT& O() { return ButtonWaitOptions; }

// For the second and later arguments of a command; the first has no comma before it and is read
// with EvalIntExpr. Reading moves the script cursor, so calls must stand in argument order, one to
// a statement.
int32_t NextInt() {
  ExpectComma();
  return EvalIntExpr();
}

std::string NextString() {
  ExpectComma();
  std::string text;
  ReadStringExpr(text);
  return text;
}

// The clamp comes after the write because it works on the variables themselves and not on `value`.
void StoreClamped(int32_t number, int32_t value) {
  WriteNumVariable(number, value);
  ClampVariables();
}

// The slot the next definition writes; a table that a fatal error left
// full is refused again before anything is written.
ButtonSlot& NextSlot() {
  // A negative count is taken as an empty table, so the index below cannot fall under 0.
  if (ButtonTable.count < 0) ButtonTable.count = 0;
  if (ButtonTable.count >= ButtonTableT::kCapacity) RaiseButtonOverflow();
  ButtonSlot& b = ButtonTable.slots[ButtonTable.count];
  // Clears what an earlier definition left here, since the callers do not set every field. The
  // slot is then filled and handed on by CommitButtonSlot.
  b = ButtonSlot{};
  return b;
}

// A sprite-based slot takes the sprite's place and size as they are now.
void FillSpriteSlot(ButtonSlot& b, int32_t sprite, int32_t number, ButtonKind kind) {
  const Surface& s = SpriteTable.surface[sprite];
  b.x = SpriteTable.x[sprite];
  b.y = SpriteTable.y[sprite];
  b.width = s.SurfaceCellWidth();
  b.height = s.dib.height;
  b.srcX = 0;
  // The source row carries the sprite as a negative number: sprite 5 gives -6 as a plain sprite
  // button and -1005 as an extended one. Sprite 0 gives -1, so the result stays below zero for it
  // too.
  b.srcY = kind == ButtonKind::Extended ? -1000 - sprite : -1 - sprite;
  b.number = number;
  b.kind = kind;
  b.target = sprite;
}

// Indexes the sprite table directly, so the number must have passed CheckSpriteNumber first.
bool Loaded(int32_t sprite) { return !SpriteTable.name[sprite].empty(); }
bool LoadedWithCells(int32_t sprite) { return Loaded(sprite) && SpriteTable.surface[sprite].cellCount > 1; }

// The slot is complete, string included, before it is committed.
void AddSpriteButton(int32_t sprite, int32_t number, ButtonKind kind, const std::string& exString) {
  ButtonSlot& b = NextSlot();
  FillSpriteSlot(b, sprite, number, kind);
  b.exString = exString;
  CommitButtonSlot();
}

// ---- defining buttons ------------------------------------------------------------

// The word `clear` keeps the image; anything else is a string expression
// (a string alias among them), and an empty one frees the image.
void Btndef() {
  // These resets come before the argument is looked at, so even `btndef clear` drops the defined
  // buttons and turns the text buttons back on.
  O().ResetByBtndef();
  ButtonTable.count = 0;
  ButtonState.exButtonDefault.clear();
  ButtonState.textButtonsEnabled = 1;
  SkipBlanks();
  const int32_t at = scriptCursor;
  const unsigned char c = ScriptByte(scriptCursor);
  // A quote or `$` can only begin a string expression, so the test for the word `clear` is
  // skipped.
  if (c != '"' && c != '$') {
    std::string word;
    ReadToken(word);
    if (word == "clear") return;
    // Any other word was consumed by ReadToken; the cursor goes back so that ReadStringExpr sees
    // it whole.
    scriptCursor = at;
  }
  std::string spec;
  ReadStringExpr(spec);
  if (spec.empty()) {
    ButtonSurface.ResetSurface();
    buttonImage.clear();
    return;
  }
  buttonImage.assign(spec, 0, SjisPrefixWithin(spec.data(), spec.size(), kImageNameLimit));
  // Loads by the shortened name, so `buttonImage` and the picture on the surface agree.
  LoadImageToSurface(ButtonSurface, buttonImage);
}

void Btn() {
  // Taken before the arguments are read, so a full table is refused before any of them is
  // evaluated.
  ButtonSlot& b = NextSlot();
  b.number = EvalIntExpr();
  b.x = NextInt();
  b.y = NextInt();
  b.width = NextInt();
  b.height = NextInt();
  b.srcX = NextInt();
  b.srcY = NextInt();
  // Works from the slot's own fields, so it must follow the last of them, `srcY`.
  DecodeButtonKind(b);
  CommitButtonSlot();
}

// The test is a template argument, which makes each variant a plain function without parameters
// that fits in kCommands.
template <bool (*Wanted)(int32_t)>
void SpriteButton() {
  const int32_t sprite = EvalIntExpr();
  const int32_t number = NextInt();
  // Both arguments are already read, so a refused sprite leaves the cursor behind them. The check
  // must precede `Wanted`, which uses the number as an index.
  if (!CheckSpriteNumber(sprite, "spbtn")) return;
  if (Wanted(sprite)) AddSpriteButton(sprite, number, ButtonKind::Sprite, std::string());
}

// Overwrites the first slot of the same number, or adds one.
void Spbtn2() {
  // Unlike SpriteButton, this does not ask whether the sprite is loaded.
  const int32_t sprite = EvalIntExpr();
  const int32_t number = NextInt();
  if (!CheckSpriteNumber(sprite, "spbtn2")) return;
  const int32_t count = std::clamp(ButtonTable.count, 0, ButtonTableT::kCapacity);
  for (int32_t i = 0; i < count; ++i) {
    ButtonSlot& b = ButtonTable.slots[i];
    if (b.number != number) continue;
    b = ButtonSlot{};
    FillSpriteSlot(b, sprite, number, ButtonKind::Sprite);
    // This path does not go through CommitButtonSlot, so it works out the inclusive far edges
    // itself: x 100 and width 50 give right 149. The sum is made in 64 bits because x plus width
    // may exceed 32.
    b.right = int32_t(std::clamp<int64_t>(int64_t(b.x) + b.width - 1, INT32_MIN, INT32_MAX));
    b.bottom = int32_t(std::clamp<int64_t>(int64_t(b.y) + b.height - 1, INT32_MIN, INT32_MAX));
    if (ButtonTable.count >= ButtonTableT::kCapacity) RaiseButtonOverflow();
    return;
  }
  AddSpriteButton(sprite, number, ButtonKind::Sprite, std::string());
}

// The string is read before the sprite is looked at: a skipped definition
// still takes all its arguments.
template <bool (*Wanted)(int32_t)>
void ExtendedButton() {
  const int32_t sprite = EvalIntExpr();
  const int32_t number = NextInt();
  const std::string text = NextString();
  if (!CheckSpriteNumber(sprite, "exbtn")) return;
  if (Wanted(sprite)) AddSpriteButton(sprite, number, ButtonKind::Extended, text);
}

// The string stays in force until the next ExbtnD replaces it or Btndef clears it.
void ExbtnD() {
  std::string text;
  ReadStringExpr(text);
  ButtonState.exButtonDefault = std::move(text);
}

// The slot stays; at x 999 it lies beyond screens up to 800 pixels wide.
void Delbtn() {
  const int32_t number = EvalIntExpr();
  const int32_t count = std::clamp(ButtonTable.count, 0, ButtonTableT::kCapacity);
  // Goes on after a match, so all slots with this number are moved, where Spbtn2 stops at the
  // first.
  for (int32_t i = 0; i < count; ++i) {
    if (ButtonTable.slots[i].number == number) ButtonTable.slots[i].x = 999;
  }
}

// More than there are drops them all; a negative count drops none.
void Btncancel() {
  const int32_t n = EvalIntExpr();
  if (n <= 0) return;
  // Slots fill from index 0, so lowering the count drops the newest: 2 off 5 leaves the first
  // three.
  ButtonTable.count = n >= ButtonTable.count ? 0 : ButtonTable.count - n;
}

// ---- options ---------------------------------------------------------------------

void Maskbtn() { O().mask = EvalIntExpr(); }
// Shares `timeout` with Btntime2; `time2Mode` tells which of the two ran last, so each sets both.
void Btntime() {
  O().timeout = EvalIntExpr();
  O().time2Mode = 0;
}
void Btntime2() {
  O().timeout = EvalIntExpr();
  O().time2Mode = 1;
}
void Btnarea() { O().area = EvalIntExpr(); }
void Btndown() { O().pressReport = EvalIntExpr(); }
// Writes the same field as Btndown, so the later of the two commands wins.
void Btn0down() { O().pressReport = -9999; }
void Getmouseover() {
  O().mouseOverMin = EvalIntExpr();
  O().mouseOverMax = NextInt();
}
void Escoutcursor() {
  O().escOutCursor = 1;
  O().escOutCursor1 = EvalIntExpr();
  O().escOutCursor2 = NextInt();
}
// The option is a template argument, so one body serves every switch that takes no argument. It
// only turns options on.
template <int32_t ButtonWaitOptionsT::*Option>
void SetOption() {
  O().*Option = 1;
}

// ---- waiting and reading ---------------------------------------------------------

int32_t RunWait(int32_t textMode) {
  // Both modes are set for each wait, so none is inherited from the wait before.
  ButtonState.textButtonWaitMode = textMode;
  ButtonState.selectButtonWait = 0;
  return ButtonWait();
}

void Btnwait() {
  // The target is read before the wait, so a wrong argument is reported without waiting for input
  // first.
  const int32_t v = ReadVariableTarget('%', "構文エラー", "btnwaitの第一引数は数字変数です。");
  const int32_t result = RunWait(0);
  StoreClamped(v, result);
  // Only a positive result uses up the buttons: after 3 the table is empty, after 0 or -1 it is
  // kept for another wait. The test is on the raw result, not on the clamped variable.
  if (result > 0) {
    ButtonTable.count = 0;
    ButtonSurface.FreeSurfaceDC();
  }
}

// As Btnwait, but the buttons and their image are kept whatever the result.
void Btnwait2() {
  const int32_t v = ReadVariableTarget('%', "構文エラー", "btnwaitの第一引数は数字変数です。");
  StoreClamped(v, RunWait(0));
}

void Textbtnwait() {
  const int32_t v = ReadVariableTarget('%', "構文エラー", "textbtnwaitの第一引数は数字変数です。");
  StoreClamped(v, RunWait(1));
}

void Tbtnwait() {
  const int32_t v = ReadVariableTarget('%', "構文エラー", "tbtnwaitの第一引数は数字変数です。");
  // No wait is run here: the variable gets 0 at once and the page's text buttons are dropped.
  StoreClamped(v, 0);
  TextButtonTable.count = 0;
}

void Getbtntimer() {
  const int32_t v = ReadVariableTarget('%', "構文エラー", "getbtntimerの第一引数は数字変数です。");
  StoreClamped(v, O().elapsed);
}

void Textbtnstart() { textButtonStart = EvalIntExpr(); }
// Lasts until the next Btndef, which sets the flag to 1 again.
void Textbtnoff() { ButtonState.textButtonsEnabled = 0; }

// Bounds the loops below to real entries even if the count is out of range.
int32_t PageTextButtons() { return std::clamp(TextButtonTable.count, 0, TextButtonTableT::kCapacity); }

void Textexbtn() {
  const int32_t number = EvalIntExpr();
  const std::string text = NextString();
  // Every text button with this number gets the string; Gettextbtnstr reads only the first match.
  for (int32_t k = 0; k < PageTextButtons(); ++k) {
    if (TextButtonTable.buttons[k].number == number) TextButtonTable.buttons[k].exString = text;
  }
}

void Gettextbtnstr() {
  const int32_t v = ReadVariableTarget('$', "構文エラー", "gettextbtnstrの第１引数は文字変数です。");
  const int32_t number = NextInt();
  for (int32_t k = 0; k < PageTextButtons(); ++k) {
    if (TextButtonTable.buttons[k].number == number) {
      WriteStrVariable(v, TextButtonTable.buttons[k].label);
      return;
    }
  }
  // With no match the variable is emptied, so the script never sees a stale label.
  WriteStrVariable(v, "");
}

void Erasetextbtn() {
  // `lastTextButton` is used only while the page has text buttons; on an empty page nothing is
  // drawn.
  if (PageTextButtons() > 0) DrawTextButton(ButtonState.lastTextButton, 0);
}

using G = CommandGroup;
using Opt = ButtonWaitOptionsT;

// Some names share one handler and so behave alike, such as `spbtn` with `existspbtn` and
// `btntime` with `btntimer`; a change to the handler changes both.
constexpr CommandDef kCommands[] = {
    {"btndef", G::R, Btndef},
    {"btn", G::R, Btn},
    {"spbtn", G::R, SpriteButton<Loaded>},
    {"existspbtn", G::R, SpriteButton<Loaded>},
    {"cellcheckspbtn", G::R, SpriteButton<LoadedWithCells>},
    {"spbtn2", G::R, Spbtn2},
    {"exbtn", G::R, ExtendedButton<Loaded>},
    {"cellcheckexbtn", G::R, ExtendedButton<LoadedWithCells>},
    {"exbtn_d", G::R, ExbtnD},
    {"delbtn", G::R, Delbtn},
    {"btncancel", G::R, Btncancel},
    {"maskbtn", G::R, Maskbtn},
    {"btntime", G::R, Btntime},
    {"btntimer", G::R, Btntime},
    {"btntime2", G::R, Btntime2},
    {"btnarea", G::R, Btnarea},
    {"btndown", G::R, Btndown},
    {"btn0down", G::R, Btn0down},
    {"getmouseover", G::R, Getmouseover},
    {"escoutcursor", G::R, Escoutcursor},
    {"spclclk", G::R, SetOption<&Opt::specialClick>},
    {"getpage", G::R, SetOption<&Opt::pageKeys>},
    {"getpageup", G::R, SetOption<&Opt::pageUpOnly>},
    {"getinsert", G::R, SetOption<&Opt::insertKey>},
    {"getzxc", G::R, SetOption<&Opt::zxcKeys>},
    {"getenter", G::R, SetOption<&Opt::enterKey>},
    {"gettab", G::R, SetOption<&Opt::tabKey>},
    {"getfunction", G::R, SetOption<&Opt::functionKeys>},
    {"getcursor", G::R, SetOption<&Opt::cursorKeys>},
    {"getskipoff", G::R, SetOption<&Opt::skipOffReport>},
    {"transbtn", G::A, SetOption<&Opt::transparentHit>},
    {"btnnowindowerase", G::D, SetOption<&Opt::keepTextWindow>},
    {"btnwait", G::R, Btnwait},
    {"btnwait2", G::R, Btnwait2},
    {"textbtnwait", G::R, Textbtnwait},
    {"tbtnwait", G::R, Tbtnwait},
    {"getbtntimer", G::R, Getbtntimer},
    {"textbtnstart", G::A, Textbtnstart},
    {"textbtnoff", G::R, Textbtnoff},
    {"textexbtn", G::R, Textexbtn},
    {"gettextbtnstr", G::R, Gettextbtnstr},
    {"erasetextbtn", G::R, Erasetextbtn},
};

}  // namespace

const CommandFamily kButtonCommands{"button", kCommands};

}  // namespace velm
