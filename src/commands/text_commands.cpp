// The text window and the story text: geometry, font, speed, colours,
// shadow and ruby, the line-break rules and automatic click waits, the text
// hooks, the wait cursors, showing, hiding and clearing the window, and
// reading the text cursor.
#include <algorithm>
#include <cstdint>
#include <string>

#include "commands/executor.h"
#include "commands/families.h"
#include "core/dialogs.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/interpreter.h"
#include "core/lexer.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/image_load.h"
#include "graphics/sprites.h"
#include "platform/platform.h"
#include "text/glyph.h"
#include "text/string_sprite.h"
#include "text/text.h"
#include "text/text_log.h"
#include "text/text_window.h"
#include "text/waits.h"

namespace velm {
namespace {

// Faces, cursor images and the window image hold at most 255 bytes.
constexpr size_t kNameLimit = 255;
constexpr size_t kClickstrLimit = 255;
// Cells per line and lines per page beyond any screen: the values are
// looped over (the padding of `pagetag`) and multiplied, so they stay far
// from the 32-bit limits.
constexpr int32_t kMaxWindowCells = 10000;
// The same for the indent, which is added to the cursor's column.
constexpr int32_t kMaxIndent = 10000;

[[noreturn]] void Error(const char* utf8) { ScriptError(SJ("エラー"), SJ(utf8)); }

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// 32-bit arithmetic as the stored positions use it: wraps, never traps.
int32_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

void ReadName(std::string& text, size_t limit) {
  ReadStringExpr(text);
  TruncateSjis(text, limit);
}

// "#rrggbb" at the cursor as 0xRRGGBB; the cursor goes behind it.
int32_t ReadHashColour() {
  const int32_t colour = int32_t(ParseColor(scriptBuffer.c_str() + scriptCursor + 1));
  scriptCursor += 7;
  return colour;
}

// The window rectangle one pixel wider and taller, as the window effect
// covers it.
DirtyRectT WindowRectPlus(int32_t extra) {
  const TextWindowSettingsT& s = TextWindowSettings;
  return DirtyRectT{s.windowLeft, s.windowTop, Clamp32(int64_t(s.windowRight) + extra),
                    Clamp32(int64_t(s.windowBottom) + extra)};
}

void RunWindowEffect(const DirtyRectT& area) {
  RunEffect(WindowEffect.type, WindowEffect.time, WindowEffect.mask, &area);
}

void RepaintMainWindow() {
  InvalidateMainWindow(nullptr, false);
  if (enginePtr) platform::UpdateWindow(enginePtr->window);
}

void HideTextWindowForced() {
  const int32_t keep = eraseTextWindow;
  eraseTextWindow = 1;
  HideTextWindow();
  eraseTextWindow = keep;
}

// ---- ruby, colours, glyphs -----------------------------------------------------

// Nothing but blanks before the line's end, a separator or a comment: the
// automatic size and the text face.
bool NoMoreArguments() {
  SkipBlanks();
  const unsigned char c = ScriptByte(scriptCursor);
  return c == '\n' || c == '\0' || c == ':' || c == ';';
}

void ReadRubyLook() {
  RubySettingsT& r = RubySettings;
  if (NoMoreArguments()) {
    r.fontWidth = r.fontHeight = -1;
    r.fontFace.clear();
    return;
  }
  r.fontWidth = EvalIntExpr();
  ExpectComma();
  r.fontHeight = EvalIntExpr();
  r.fontFace.clear();
  if (OptionalComma()) ReadName(r.fontFace, kNameLimit);
}

void RubyOn() {
  RubySettings.on = 1;
  ReadRubyLook();
}

void RubyOn2() {
  RubySettings.on2 = 1;
  ReadRubyLook();
}

void RubyOff() {
  RubySettings.on = 0;
  RubySettings.on2 = 0;
}

void LinkColor() {
  SkipBlanks();
  if (ScriptByte(scriptCursor) != '#') Error("linkcolor命令の第一引数はリンク部分の#カラー指定です。");
  const int32_t normal = ReadHashColour();
  ExpectComma();
  if (ScriptByte(scriptCursor) != '#') Error("linkcolor命令の第ニ引数はアクティブ時の#カラー指定です。");
  LinkColors.normal = normal;
  LinkColors.active = ReadHashColour();
}

void MojiType() { characterType = EvalIntExpr(); }

void SetColor() {
  const int32_t n = EvalIntExpr();
  if (n < 0 || n > 255) Error("setcolorの番号は0-255です");
  ExpectComma();
  // The byte where "#" belongs is taken as read; only the script's end
  // stays, so the colour reader meets it and reports the bad colour.
  if (scriptCursor < scriptLength) ++scriptCursor;
  TextColorTable[n] = int32_t(ParseColor(scriptBuffer.c_str() + scriptCursor));
  scriptCursor += 6;
}

void Font2Bmp() {
  std::string face;
  ReadName(face, kNameLimit);
  ExpectComma();
  const int32_t w = EvalIntExpr();
  ExpectComma();
  const int32_t h = EvalIntExpr();
  RenderTestFont(face, w, h);
}

void ShadeDistance() {
  const int32_t x = EvalIntExpr();
  ExpectComma();
  const int32_t y = EvalIntExpr();
  ShadowOffset = ShadowOffsetT{x, y, 1};
}

// ---- hooks ---------------------------------------------------------------------

// Ends what the textgosub routine was handed: the new page after a page
// wait, the line break the line's end would have made after a click wait.
void Texec() {
  if (!textgosubPending) return;
  textgosubPending = 0;
  if (textgosubKind == 1) {
    TextCursor = TextCursorT{};
    CommitLogPage();
    ClearTextPage();
  } else if (textGosubAtLineEnd && TextCursor.column != 0) {
    TextNewLine();
  }
}

void TextGosub() {
  SetLabelField(HookLabels.textgosub, ReadLabelArgument());
  HookFlags.textgosubOn = 1;
}

void PretextGosub() {
  SetLabelField(HookLabels.pretextgosub, ReadLabelArgument());
  HookFlags.pretextgosubOn = 1;
}

void IsPage() {
  const int32_t v = ReadVariableTarget('%', "構文エラー", "ispageの引数は数字変数です。");
  WriteNumVariable(v, textgosubKind);
  ClampVariables();
}

// ---- define block --------------------------------------------------------------

void ModeExt() {}

void ZenKakko() { bracketTags = 1; }

void ReadKinsokuLists(std::string& start, std::string& end) {
  ReadStringExpr(start);
  ExpectComma();
  ReadStringExpr(end);
}

void AddKinsoku() {
  std::string start, end;
  ReadKinsokuLists(start, end);
  KinsokuRules.noLineStart += start;
  KinsokuRules.noLineEnd += end;
  TruncateSjis(KinsokuRules.noLineStart, KinsokuRulesT::kLimit);
  TruncateSjis(KinsokuRules.noLineEnd, KinsokuRulesT::kLimit);
}

void SetKinsoku() {
  std::string start, end;
  ReadKinsokuLists(start, end);
  TruncateSjis(start, KinsokuRulesT::kLimit);
  TruncateSjis(end, KinsokuRulesT::kLimit);
  KinsokuRules.noLineStart = std::move(start);
  KinsokuRules.noLineEnd = std::move(end);
}

// Entries beyond the table's room are dropped.
void WindowChip() {
  const int32_t n = EvalIntExpr();
  if (int32_t(WindowChips.sprites.size()) < WindowChipsT::kCapacity) WindowChips.sprites.push_back(n);
}

void LinePage() { linePageMode = 1; }

void LinePage2() {
  linePage2Mode = 1;
  clickstrLines = EvalIntExpr();
}

void PageTag() { pageTagMode = 1; }

void WindowBack() { windowBehindSprites = 1; }

void DefaultSpeed() {
  int32_t speeds[3];
  speeds[0] = EvalIntExpr();
  ExpectComma();
  speeds[1] = EvalIntExpr();
  ExpectComma();
  speeds[2] = EvalIntExpr();
  std::copy(std::begin(speeds), std::end(speeds), TextSpeedDefaults);
}

void SetTextSpeed() {
  const int32_t min = EvalIntExpr();
  ExpectComma();
  TextSpeedRange = TextSpeedRangeT{min, EvalIntExpr()};
}

void ClickStr() {
  std::string chars;
  ReadName(chars, kClickstrLimit);
  ExpectComma();
  clickstrLines = EvalIntExpr();
  clickstrChars = std::move(chars);
}

void DefaultFont() { ReadName(defaultFontFace, kNameLimit); }

void Underline() { StandingImages.baseline = EvalIntExpr(); }

// ---- the cursor and the page ---------------------------------------------------

void Locate() {
  const int32_t x = EvalIntExpr();
  ExpectComma();
  TextCursor.column = x;
  TextCursor.line = EvalIntExpr();
}

void PutText() {
  std::string text;
  ReadStringExpr(text);
  ShowText(text.c_str());
  if (resetPending) ResetEngine();
}

void Br() { TextNewLine(); }

void ReadCursor(int32_t relative) {
  const int32_t n = EvalIntExpr();
  if (n != 0 && n != 1) Error("カーソルは０（通常）と１（クリック消去用）です。");
  ExpectComma();
  ClickGlyph.relative[n] = relative;
  ReadName(ClickGlyph.spec[n], kNameLimit);
  LoadImageToSurface(ClickGlyph.surface[n], ClickGlyph.spec[n]);
  ExpectComma();
  ClickGlyph.x[n] = EvalIntExpr();
  ExpectComma();
  ClickGlyph.y[n] = EvalIntExpr();
}

void SetCursor() { ReadCursor(1); }
void AbsSetCursor() { ReadCursor(0); }

void TateYoko() {
  const int32_t n = EvalIntExpr();
  verticalTextPending = n;
  if (TextCursor.column == 0 && TextCursor.line == 0) verticalText = n;
}

void TextOff() {
  SetWindowChipsVisible(0);
  HideTextWindowForced();
}

void TextOn() {
  SetWindowChipsVisible(1);
  textWindowDrawn = 1;
  ComposeRect(nullptr);
  RunWindowEffect(WindowRectPlus(1));
}

void TextCommit() { CommitLogPage(); }

// A page cleared as ClearTextPage does, but the log page committed and the
// page's text buttons kept.
void TextClear() {
  CommitLogPage();
  TextCursor = TextCursorT{};
  ClearTextLayers();
  textFontFace = selectedFontFace;
  if (textWindowShown) {
    const DirtyRectT area = WindowRectPlus(2);
    ComposeRect(&area);
    RunEffect(1, 0, std::string(), &area);
    textWindowShown = 1;
    textWindowDrawn = 1;
  }
}

void TextModeCommand() {
  const int32_t n = EvalIntExpr();
  if (textWindowShown) HideTextWindow();
  textMode = n;
}

void EraseTextWindow() {
  const int32_t n = EvalIntExpr();
  eraseTextWindow = n;
  eraseTextWindow2 = 0;
  if (n == 2) eraseTextWindow = eraseTextWindow2 = 1;
}

void TextSpeed() { TextWindowSettings.speed = EvalIntExpr(); }

void TextSpeedDefault() { TextWindowSettings.speed = textSpeedMenuItem ? TextSpeedDefaults[0] : -1; }

// Two numeric targets; the second is read before either is written.
void StorePair(const char* utf8Message, int64_t x, int64_t y) {
  const int32_t vx = ReadVariableTarget('%', "構文エラー", utf8Message);
  ExpectComma();
  const int32_t vy = ReadVariableTarget('%', "構文エラー", utf8Message);
  WriteNumVariable(vx, Wrap32(x));
  WriteNumVariable(vy, Wrap32(y));
  ClampVariables();
}

// The cell's position without the ruby shifts of the display.
void GetCursorPos() {
  const TextWindowSettingsT& s = TextWindowSettings;
  const TextCursorT& c = TextCursor;
  if (verticalText) {
    StorePair("getcurposの第１，２引数は数字変数です。",
              s.x + (int64_t(s.charsPerLine) - c.line - 1) * s.charAdvance, s.y + int64_t(c.column) * s.lineAdvance);
  } else {
    StorePair("getcurposの第１，２引数は数字変数です。", s.x + int64_t(c.column) * s.charAdvance,
              s.y + int64_t(c.line) * s.lineAdvance);
  }
}

// Horizontal geometry in either mode.
void GetNextLine() {
  const TextWindowSettingsT& s = TextWindowSettings;
  StorePair("getnextlineの第１，２引数は数字変数です。", s.x, s.y + (int64_t(TextCursor.line) + 1) * s.lineAdvance);
}

void Kinsoku() {
  std::string word;
  ReadToken(word);
  if (word == "on") {
    kinsokuOff = 0;
  } else if (word == "off") {
    kinsokuOff = 1;
  } else {
    Error("kinsoku命令にはonかoffを指定してください。");
  }
}

// The background stays; composition leaves the text out while hidden.
void ShowOrHideText(int32_t hidden) {
  textHidden = hidden;
  const DirtyRectT area = WindowRectPlus(1);
  ComposeRect(&area);
  RunWindowEffect(area);
}

void TextHide() { ShowOrHideText(1); }
void TextShow() { ShowOrHideText(0); }

void Font() { ReadName(selectedFontFace, kNameLimit); }

void Indent() { indentCount = std::min(EvalIntExpr(), kMaxIndent); }

// ---- the window ----------------------------------------------------------------

// A colour, or an image that gives the window its colour -1; `withPlace`
// reads the rectangle (an image's size makes its right and bottom).
void ReadWindowLook(bool withPlace) {
  TextWindowSettingsT& s = TextWindowSettings;
  SkipBlanks();
  if (ScriptByte(scriptCursor) == '#') {
    s.windowColor = ReadHashColour();
    windowSurface.FreeSurfaceDC();
    if (!withPlace) return;
    ExpectComma();
    s.windowLeft = EvalIntExpr();
    ExpectComma();
    s.windowTop = EvalIntExpr();
    ExpectComma();
    s.windowRight = EvalIntExpr();
    ExpectComma();
    s.windowBottom = EvalIntExpr();
    return;
  }
  s.windowColor = -1;
  ReadName(s.windowImage, kNameLimit);
  LoadImageToSurface(windowSurface, s.windowImage);
  if (!withPlace) return;
  ExpectComma();
  s.windowLeft = EvalIntExpr();
  ExpectComma();
  s.windowTop = EvalIntExpr();
  s.windowRight = Clamp32(int64_t(s.windowLeft) + windowSurface.SurfaceCellWidth() - 1);
  s.windowBottom = Clamp32(int64_t(s.windowTop) + windowSurface.dib.height - 1);
}

void DefineWindow(bool clearLog) {
  HideTextWindowForced();
  ClearTextPage();
  if (clearLog) ClearLog();
  TextWindowSettingsT& s = TextWindowSettings;
  s.x = EvalIntExpr();
  ExpectComma();
  s.y = EvalIntExpr();
  ExpectComma();
  const int32_t chars = EvalIntExpr();
  ExpectComma();
  const int32_t lines = EvalIntExpr();
  if (chars < 0 || lines < 0) Error("setwindowの縦横文字数指定が間違っています。");
  s.charsPerLine = std::min(chars, kMaxWindowCells);
  s.lines = std::min(lines, kMaxWindowCells);
  ExpectComma();
  s.fontWidth = EvalIntExpr();
  ExpectComma();
  s.fontHeight = EvalIntExpr();
  ExpectComma();
  s.charAdvance = Wrap32(int64_t(EvalIntExpr()) + s.fontWidth);
  ExpectComma();
  s.lineAdvance = Wrap32(int64_t(EvalIntExpr()) + s.fontHeight);
  ExpectComma();
  s.speed = EvalIntExpr();
  ExpectComma();
  s.bold = EvalIntExpr();
  ExpectComma();
  s.shadow = EvalIntExpr();
  ExpectComma();
  ReadWindowLook(true);
  RepaintMainWindow();
}

void SetWindow() { DefineWindow(true); }
void SetWindow3() { DefineWindow(false); }

// Only the look changes: the old window leaves the next image, the new one
// is composed over what lies under it, both at once.
void SetWindow2() {
  const TextWindowSettingsT& s = TextWindowSettings;
  textWindowDrawn = 0;
  textWindowShown = 0;
  AddDirtyRect(s.windowLeft, s.windowTop, s.windowRight, s.windowBottom);
  ComposeRect(&DirtyRect);
  ReadWindowLook(false);
  ComposeTextWindowRect(nullptr);
  AddDirtyRect(s.windowLeft, s.windowTop, s.windowRight, s.windowBottom);
  textWindowDrawn = 1;
  textWindowShown = 1;
  RunEffect(1, 0, std::string(), nullptr);
  RepaintMainWindow();
}

constexpr CommandDef kCommands[] = {
    {"rubyon", CommandGroup::A, RubyOn},
    {"rubyon2", CommandGroup::A, RubyOn2},
    {"rubyoff", CommandGroup::A, RubyOff},
    {"linkcolor", CommandGroup::A, LinkColor},
    {"mojitype", CommandGroup::A, MojiType},
    {"setcolor", CommandGroup::A, SetColor},
    {"font2bmp", CommandGroup::A, Font2Bmp},
    {"shadedistance", CommandGroup::A, ShadeDistance},
    {"texec", CommandGroup::A, Texec},
    {"textgosub", CommandGroup::D, TextGosub},
    {"pretextgosub", CommandGroup::D, PretextGosub},
    {"mode_ext", CommandGroup::D, ModeExt},
    {"zenkakko", CommandGroup::D, ZenKakko},
    {"addkinsoku", CommandGroup::D, AddKinsoku},
    {"setkinsoku", CommandGroup::D, SetKinsoku},
    {"windowchip", CommandGroup::D, WindowChip},
    {"linepage", CommandGroup::D, LinePage},
    {"linepage2", CommandGroup::D, LinePage2},
    {"pagetag", CommandGroup::D, PageTag},
    {"windowback", CommandGroup::D, WindowBack},
    {"defaultspeed", CommandGroup::D, DefaultSpeed},
    {"settextspeed", CommandGroup::D, SetTextSpeed},
    {"clickstr", CommandGroup::D, ClickStr},
    {"defaultfont", CommandGroup::D, DefaultFont},
    {"underline", CommandGroup::D, Underline},
    {"locate", CommandGroup::R, Locate},
    {"puttext", CommandGroup::R, PutText},
    {"br", CommandGroup::R, Br},
    {"setcursor", CommandGroup::R, SetCursor},
    {"abssetcursor", CommandGroup::R, AbsSetCursor},
    {"tateyoko", CommandGroup::R, TateYoko},
    {"ispage", CommandGroup::R, IsPage},
    {"textoff", CommandGroup::R, TextOff},
    {"texton", CommandGroup::R, TextOn},
    {"textcommit", CommandGroup::R, TextCommit},
    {"textclear", CommandGroup::R, TextClear},
    {"textmode", CommandGroup::R, TextModeCommand},
    {"erasetextwindow", CommandGroup::R, EraseTextWindow},
    {"textspeed", CommandGroup::R, TextSpeed},
    {"textspeeddefault", CommandGroup::R, TextSpeedDefault},
    {"getcursorpos", CommandGroup::R, GetCursorPos},
    {"getnextline", CommandGroup::R, GetNextLine},
    {"kinsoku", CommandGroup::R, Kinsoku},
    {"texthide", CommandGroup::R, TextHide},
    {"textshow", CommandGroup::R, TextShow},
    {"font", CommandGroup::R, Font},
    {"setfont", CommandGroup::R, Font},
    {"indent", CommandGroup::R, Indent},
    {"setwindow", CommandGroup::R, SetWindow},
    {"setwindow3", CommandGroup::R, SetWindow3},
    {"setwindow2", CommandGroup::R, SetWindow2},
};

}  // namespace

extern const CommandFamily kTextCommands{"text", kCommands};

}  // namespace velm
