#include "text/text.h"

#include <algorithm>
#include <cstring>

#include "core/engine.h"
#include "core/interpreter.h"
#include "core/lexer.h"
#include "core/main_window.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/sprites.h"
#include "graphics/window_area.h"
#include "input/input.h"
#include "platform/platform.h"
#include "platform/sjis.h"
#include "save/save.h"
#include "graphics/image_load.h"
#include "text/choice.h"
#include "text/glyph.h"
#include "text/line_layout.h"
#include "text/lookback.h"
#include "text/text_item.h"
#include "text/text_log.h"
#include "text/text_window.h"
#include "text/waits.h"

namespace velm {

int32_t pageTagMode = 0;
int32_t linePageMode = 0;
int32_t linePage2Mode = 0;
int32_t clickstrLines = 0;
int32_t rgosubActive = 0;
int32_t waitGlyphKind = 0;
KinsokuRulesT KinsokuRules;
int32_t kinsokuOff = 0;
std::string clickstrChars;
int32_t TextColorTable[256] = {};
int32_t TextSpeedDefaults[3] = {40, 10, 0};
int32_t textSpeedMenu = 1;
int32_t textSpeedMenuItem = 0;
int32_t skipToPageEnd = 0;
int32_t clickSkipPageMode = 0;
int32_t clickPageMode = 0;
int32_t textgosubPending = 0;
int32_t textgosubKind = 0;
int32_t textGosubAtLineEnd = 0;
int32_t pageCharCount = 0;
int32_t textButtonStart = 1;
int32_t nextTextButton = kTextButtonUnset;
TextButtonTableT TextButtonTable;
LinkColorsT LinkColors;

namespace {

using platform::IsSjisLead;

constexpr size_t kBraceStringLimit = 511;
constexpr size_t kRubyReadingLimit = 99;

[[noreturn]] void BracesError() { ScriptError(SJ("エラー"), SJ("表示文中の{}の指定が間違っています。")); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits at text[i], saturating; i moves behind them.
int32_t ReadDigits(const char* text, size_t& i) {
  int64_t v = 0;
  while (IsDigit(text[i])) {
    v = std::min<int64_t>(v * 10 + (text[i] - '0'), INT32_MAX);
    ++i;
  }
  return int32_t(v);
}

// The same with an optional sign; -2147483648 is in range.
int32_t ReadSignedDigits(const char* text, size_t& i) {
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  int64_t v = 0;
  while (IsDigit(text[i])) {
    v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t(INT32_MAX) + 1);
    ++i;
  }
  return int32_t(std::clamp<int64_t>(negative ? -v : v, INT32_MIN, INT32_MAX));
}

// The window procedure keeps a character message's code in inputX.
bool LastMessageWasEnter() {
  return enginePtr && enginePtr->lastMessage == int32_t(platform::WM_CHAR) && enginePtr->inputX == 13;
}

ColourRows RowsOf(int32_t rgb) { return ColourRowsFor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

void CopyWindowRectToWindow() {
  const TextWindowSettingsT& s = TextWindowSettings;
  CopyBackBufferToWindow(s.windowLeft, s.windowTop, int64_t(s.windowRight) - s.windowLeft + 1,
                         int64_t(s.windowBottom) - s.windowTop + 1);
}

int32_t CurrentSpeed() {
  const int32_t speed = TextWindowSettings.speed;
  if (speed != -1) return speed;
  return TextSpeedDefaults[std::clamp(textSpeedMenu, 0, 2)];
}

// The length of the cell at text[i]: a two-byte character, or two single
// bytes drawn in one cell. A single byte before a lead byte is a cell of
// its own, so the following character keeps its trail byte, and a last
// lone byte is a cell too.
size_t CellLength(const char* text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  const unsigned char next = static_cast<unsigned char>(text[i + 1]);
  if (next == '\0') return 1;
  if (IsSjisLead(c)) return 2;
  return IsSjisLead(next) ? 1 : 2;
}

// Index of the first `c` at or after `from` outside two-byte characters,
// or of the line's end.
size_t FindInLine(const char* text, size_t from, char c) {
  size_t i = from;
  while (text[i] != '\0' && text[i] != c) i += IsSjisLead(static_cast<unsigned char>(text[i])) && text[i + 1] ? 2 : 1;
  return i;
}

// One call of ShowText: the pen, the ruby group and the pacing flags.
class DisplayLine {
 public:
  DisplayLine(const char* text, std::span<const int32_t> scriptOffsets)
      : text_(text), length_(std::strlen(text)), scriptOffsets_(scriptOffsets) {
    // A map that does not cover the line is no map.
    if (scriptOffsets_.size() <= length_) scriptOffsets_ = {};
  }
  void Show();

 private:
  const TextWindowSettingsT& S() const { return TextWindowSettings; }
  bool Horizontal() const { return !verticalText; }
  void PlacePenAtStart();
  void PlacePenAfterWrap();
  void DisplayWrap();
  void RestoreFont() { CreateTextFont(verticalText != 0, S().bold != 0); }
  bool WaitEndedCall();
  void SetColour(int32_t rgb);

  void Cell();
  void Pace(uint32_t start);
  void Advance(LookaheadBuffer& ahead);
  bool AutomaticWait(std::string_view cell, const LookaheadBuffer& ahead);
  void Bang();
  void ClickWait();
  void PageWait();
  bool HandToTextgosub(int32_t kind);
  // Where the wait's glyph (0 click, 1 page) stands: at the pen or fixed.
  void PlaceClickGlyph(int kind);
  void ButtonOpen();
  void ButtonClose();
  void RubyOpen();
  void RubyReading();
  void RubyClose();
  void EndOfLine();

  const char* text_;
  size_t length_;
  std::span<const int32_t> scriptOffsets_;
  size_t i_ = 0;
  // Where the script resumes when the wait at hand goes to `textgosub`;
  // -1: where it stands.
  int64_t textgosubResume_ = -1;
  bool done_ = false;

  int64_t penX_ = 0, penY_ = 0;
  bool rubyActive_ = false;
  int32_t rubyWidth_ = 0, rubyHeight_ = 0;
  int32_t rubyState_ = 0;
  int32_t rubyExtra_ = 0;
  int64_t rubyAnchorX_ = 0, rubyAnchorY_ = 0;
  size_t rubyStart_ = 0, readingStart_ = 0;
  bool instantLine_ = false;
  bool clickedThisLine_ = false;
  bool pageJustCleared_ = false;
  bool noClickstrNext_ = false;
  bool anythingDrawn_ = false;
  bool buttonOpen_ = false;
  ColourRows rows_;
};

void DisplayLine::PlacePenAtStart() {
  const TextWindowSettingsT& s = S();
  if (Horizontal()) {
    penX_ = s.x + int64_t(s.charAdvance) * TextCursor.column;
    penY_ = s.y + int64_t(s.lineAdvance) * TextCursor.line;
    if (rubyActive_) {
      penY_ += s.lineAdvance - s.fontHeight;
      if (RubySettings.on2) penY_ += rubyHeight_;
    }
  } else {
    penX_ = s.x + int64_t(s.charsPerLine - int64_t(TextCursor.line) - 1) * s.charAdvance;
    penY_ = s.y + int64_t(s.lineAdvance) * TextCursor.column;
    if (rubyActive_) penX_ += s.fontWidth - s.charAdvance;
  }
}

void DisplayLine::PlacePenAfterWrap() {
  const TextWindowSettingsT& s = S();
  if (Horizontal()) {
    penX_ = s.x + int64_t(s.charAdvance) * TextCursor.column;
    if (rubyActive_ && RubySettings.on2) {
      penY_ = s.y + (int64_t(s.lineAdvance) + rubyHeight_) * TextCursor.line + rubyHeight_;
    } else {
      penY_ = s.y + int64_t(s.lineAdvance) * TextCursor.line;
      if (rubyActive_) penY_ += s.lineAdvance - s.fontHeight;
    }
  } else {
    penY_ = s.y + int64_t(s.lineAdvance) * TextCursor.column;
    penX_ = s.x + int64_t(s.charAdvance) * (s.charsPerLine - int64_t(TextCursor.line) - 1);
    if (rubyActive_) penX_ += s.fontWidth - s.charAdvance;
  }
}

void DisplayLine::DisplayWrap() {
  TextNewLineNoLog();
  TextIndent();
  PlacePenAfterWrap();
}

// After a wait: a reset, a loaded game or a right-click routine ends the
// line at once.
bool DisplayLine::WaitEndedCall() {
  if (!rgosubActive && !resetPending && !gameLoaded) return false;
  gameLoaded = 0;
  done_ = true;
  return true;
}

void DisplayLine::SetColour(int32_t rgb) {
  TextColor = TextColorT{(rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF};
  rows_ = ColourRowsFor(TextColor.red, TextColor.green, TextColor.blue);
}

void DisplayLine::Show() {
  const TextWindowSettingsT& s = S();
  // 1. Ruby.
  rubyActive_ = RubySettings.on || (RubySettings.on2 && std::memchr(text_, '(', length_));
  if (RubySettings.fontWidth == -1) {
    rubyWidth_ = s.fontWidth / 2;
    rubyHeight_ = s.fontHeight / 2;
  } else {
    rubyWidth_ = RubySettings.fontWidth;
    rubyHeight_ = RubySettings.fontHeight;
  }
  // 2.-4.
  if (TextCursor.column == 0 && TextCursor.line == 0) verticalText = verticalTextPending;
  gameLoaded = 0;
  textGosubAtLineEnd = 0;
  pageCharCount = int32_t(std::min<size_t>(length_ / 2, INT32_MAX));
  PlacePenAtStart();
  // 5. The window on the screen.
  const int32_t w = ScreenSize.width, h = ScreenSize.height;
  const int32_t cl = std::clamp(s.windowLeft, 0, w - 1), ct = std::clamp(s.windowTop, 0, h - 1);
  const int32_t cr = std::clamp(s.windowRight, 0, w - 1), cb = std::clamp(s.windowBottom, 0, h - 1);
  if (cl > cr || ct > cb) return;
  // 6. Brought on with the window effect.
  if (!textWindowShown) {
    textWindowDrawn = 1;
    ComposeRect(nullptr);
    const DirtyRectT area{cl, ct, cr + 2, cb + 2};
    RunEffect(WindowEffect.type, WindowEffect.time, WindowEffect.mask, &area);
  }
  // 7.-9.
  RestoreFont();
  rows_ = ColourRowsFor(TextColor.red, TextColor.green, TextColor.blue);
  instantLine_ = s.speed == 0 || (s.speed == -1 && TextSpeedDefaults[std::clamp(textSpeedMenu, 0, 2)] == 0);

  while (!done_) {
    const char c = text_[i_];
    switch (c) {
      case '\0':
        EndOfLine();
        return;
      case '!':
        Bang();
        break;
      case '#':
        SetColour(int32_t(ParseColor(text_ + i_ + 1)));
        i_ += 7;
        break;
      case '&': {
        ++i_;
        const int32_t n = ReadDigits(text_, i_);
        // Beyond the table the colour stays.
        if (n >= 0 && n <= 255) SetColour(TextColorTable[n]);
        break;
      }
      case '{': {
        const size_t close = i_ + ParseTextBraces(text_ + i_);
        i_ = text_[close] == '\0' ? close : close + 1;
        break;
      }
      case '_':
        noClickstrNext_ = true;
        ++i_;
        if (text_[i_] == '@' || text_[i_] == '\\') ++i_;
        break;
      case ' ':
      case '\t':
        ++i_;
        break;
      case '@':
        ++i_;
        ClickWait();
        break;
      case '\\':
        ++i_;
        PageWait();
        break;
      case '<':
        ButtonOpen();
        break;
      case '>':
        ButtonClose();
        break;
      case '(':
        RubyOpen();
        break;
      case '/':
        if (rubyState_ == 1) {
          RubyReading();
          break;
        }
        if (text_[i_ + 1] != '\0') {
          ScriptError(SJ("エラー"), SJ("表示文中の、/の次は改行文字でなければなりません。"));
        }
        // The next display line goes on on this text line; what an
        // instant line drew is shown now all the same.
        if (instantLine_ && anythingDrawn_) CopyWindowRectToWindow();
        return;
      case ')':
        if (rubyState_ == 1 || rubyState_ == 2) {
          RubyClose();
          break;
        }
        Cell();
        break;
      default:
        Cell();
        break;
    }
  }
}

void DisplayLine::Cell() {
  const size_t n = CellLength(text_, i_);
  const std::string_view cell(text_ + i_, n);
  i_ += n;
  // 1. A ruby reading is logged, not drawn.
  if (rubyState_ == 2) {
    AppendLogText(cell);
    return;
  }
  const TextWindowSettingsT& s = S();
  // 2.-3.
  if (!textMode) ScriptError(SJ("エラー！"), SJ("textmodeが非表示設定なのに文字を書こうとしました。"));
  const int64_t right = penX_ + s.fontWidth, bottom = penY_ + s.fontHeight;
  if (penX_ < 0 || penY_ < 0 || right >= ScreenSize.width || bottom >= ScreenSize.height || penX_ < s.windowLeft ||
      penY_ < s.windowTop || right >= s.windowRight || bottom >= s.windowBottom) {
    ScriptError(SJ("エラー！"), SJ("文字がウィンドウからはみ出ました"));
  }
  // 5.-7.
  AppendLogText(cell);
  const bool paced = !instantLine_ && !skipMode;
  const uint32_t start = paced ? platform::TimeGetTime() : 0;
  DrawTextGlyph(cell, int32_t(penX_), int32_t(penY_), rows_);
  anythingDrawn_ = true;
  if (!instantLine_) {
    int64_t cw = s.fontWidth, ch = s.fontHeight;
    if (s.shadow && ShadowOffset.set) {
      cw += ShadowOffset.x;
      ch += ShadowOffset.y;
    }
    CopyBackBufferToWindow(penX_, penY_, cw, ch);
  }
  // 8.-11.
  if (!instantLine_ && !skipToPageEnd) Pace(start);
  LookaheadBuffer ahead;
  Advance(ahead);
  // After an inserted wait pageJustCleared keeps its value, so a page wait
  // there leaves no empty line at the line's end.
  if (AutomaticWait(cell, ahead)) return;
  pageJustCleared_ = false;
  noClickstrNext_ = false;
}

// Holds the character until its time has passed; a click, the skip key or
// Enter hurries the rest of the line (with clickskippage the page).
void DisplayLine::Pace(uint32_t start) {
  for (;;) {
    const int64_t speed = CurrentSpeed();
    const uint32_t elapsed = platform::TimeGetTime() - start;
    if (int64_t(elapsed) >= speed || clickedThisLine_ || skipMode) return;
    const bool handled = DoEventsIdle() != 0;
    if ((handled && ClickFlags.left) || IsSkipKeyDown() || LastMessageWasEnter()) {
      clickedThisLine_ = true;
      if (clickSkipPageMode) skipToPageEnd = 1;
      return;
    }
    AnimateSprites();
  }
}

// The pen moves on by one cell, and the line wraps where the next
// character, with those the line-break rules keep with it, no longer fits.
void DisplayLine::Advance(LookaheadBuffer& ahead) {
  FillLookahead(std::string_view(text_ + i_, length_ - i_), ahead);
  const TextWindowSettingsT& s = S();
  if (Horizontal()) {
    penX_ += s.charAdvance;
  } else {
    penY_ += s.lineAdvance;
  }
  // An indent near the 32-bit limit leaves no room to count on.
  if (TextCursor.column < INT32_MAX) ++TextCursor.column;
  const int32_t kept = KeptWithNext(ahead, KinsokuRules.noLineStart, KinsokuRules.noLineEnd, kinsokuOff == 1);
  const int64_t cells = Horizontal() ? s.charsPerLine : s.lines;
  const int64_t room = cells - std::max<int64_t>(indentCount, 0);
  const bool wrap = Horizontal()
                        ? BreaksBefore(penX_, s.charAdvance, kept, s.x + int64_t(s.charAdvance) * (cells - 1), room)
                        : BreaksBefore(penY_, s.lineAdvance, kept, s.y + int64_t(s.lineAdvance) * (cells - 1), room);
  if (wrap) DisplayWrap();
}

// A character of `clickstr` gets a click wait behind it, or a page wait on
// the last `clickstrLines` lines; a run of them waits after its last one,
// and none where the line waits next anyway or `_` stood before it.
bool DisplayLine::AutomaticWait(std::string_view cell, const LookaheadBuffer& ahead) {
  if (ahead.count > 0 && InCharList(clickstrChars, ahead.Char(0))) return false;
  if (ahead.waitFollows) return false;
  if (noClickstrNext_ || !InCharList(clickstrChars, cell)) return false;
  const bool page = int64_t(TextCursor.line) >= int64_t(S().lines) - clickstrLines;
  // The routine returns into the script just behind the character, which
  // then shows the rest of the line as a line of its own.
  if (!scriptOffsets_.empty()) textgosubResume_ = scriptOffsets_[i_];
  noClickstrNext_ = false;
  if (page) {
    PageWait();
  } else {
    ClickWait();
  }
  textgosubResume_ = -1;
  return true;
}

void DisplayLine::Bang() {
  ++i_;
  const char letter = text_[i_];
  if (letter == 'w' || letter == 'd') {
    ++i_;
    const int32_t ms = ReadDigits(text_, i_);
    WaitMs(ms, letter == 'd' ? 1 : 0);
    RestoreFont();
    WaitEndedCall();
  } else if (letter == 's') {
    ++i_;
    if (text_[i_] == 'd') {
      ++i_;
      TextWindowSettings.speed = textSpeedMenuItem ? TextSpeedDefaults[0] : -1;
    } else {
      TextWindowSettings.speed = ReadDigits(text_, i_);
    }
  }
  // Any other letter: the "!" alone is dropped.
}

// With the textgosub hook the wait goes to the script's routine; the call
// ends and `texec` carries out the line or page change.
bool DisplayLine::HandToTextgosub(int32_t kind) {
  if (!HookFlags.textgosubOn) return false;
  textgosubPending = 1;
  textgosubKind = kind;
  if (CallStack.depth > 999) ScriptError(SJ("スタックエラー"), SJ("textgosub処理のせいでスタックが溢れました。"));
  // Moved back only for a wait that does go to the routine: a wait passed
  // over leaves the rest of the line to this call.
  if (textgosubResume_ >= 0) scriptCursor = int32_t(textgosubResume_);
  PushCallStack(scriptCursor);
  if (kind == 0) textGosubAtLineEnd = ScriptByte(scriptCursor) == '\n' ? 1 : 0;
  checkpointEnabled = 0;
  JumpToLabel(HookLabels.textgosub);
  done_ = true;
  return true;
}

void DisplayLine::ClickWait() {
  if (skipToPageEnd) return;
  if (instantLine_) CopyWindowRectToWindow();
  if (clickPageMode || !textMode) return;
  clickedThisLine_ = false;
  if (HandToTextgosub(0)) return;
  clickGlyphShown = 1;
  PlaceClickGlyph(0);
  waitGlyphKind = 0;
  WaitClick();
  RestoreFont();
  WaitEndedCall();
}

void DisplayLine::PlaceClickGlyph(int kind) {
  if (ClickGlyph.relative[kind]) {
    ClickGlyph.screenX = int32_t(penX_ + ClickGlyph.x[kind]);
    ClickGlyph.screenY = int32_t(penY_ + ClickGlyph.y[kind]);
  } else {
    ClickGlyph.screenX = ClickGlyph.x[kind];
    ClickGlyph.screenY = ClickGlyph.y[kind];
  }
}

void DisplayLine::PageWait() {
  skipToPageEnd = 0;
  verticalText = verticalTextPending;
  if (!textMode) return;
  if (instantLine_) CopyWindowRectToWindow();
  clickedThisLine_ = false;
  if (HandToTextgosub(1)) return;
  clickGlyphShown = 2;
  PlaceClickGlyph(1);
  waitGlyphKind = 1;
  WaitClick();
  RestoreFont();
  if (WaitEndedCall()) return;
  CommitLogPage();
  ClearTextPage();
  PlacePenAtStart();
  pageJustCleared_ = true;
}

void DisplayLine::ButtonOpen() {
  ++i_;
  int32_t number;
  if (IsDigit(text_[i_])) {
    number = ReadDigits(text_, i_);
    // Not number + 1: an automatic button that follows shares it.
    nextTextButton = number;
  } else {
    number = nextTextButton == kTextButtonUnset ? textButtonStart : nextTextButton;
    nextTextButton = number == INT32_MAX ? number : number + 1;
  }
  buttonOpen_ = true;
  rows_ = RowsOf(LinkColors.normal);
  // A full table still draws the label; it only records no button.
  if (TextButtonTable.count < 0 || TextButtonTable.count >= TextButtonTableT::kCapacity) return;
  TextButtonT& b = TextButtonTable.buttons[TextButtonTable.count];
  b.number = number;
  b.startX = int32_t(penX_);
  b.startY = int32_t(penY_);
  // The label is taken two bytes at a time, to the ">" or the line's end.
  size_t end = i_;
  while (end < length_ && text_[end] != '>') end += 2;
  end = std::min(end, length_);
  b.label.assign(text_ + i_, SjisPrefixWithin(text_ + i_, end - i_, TextButtonTableT::kLabelLimit));
}

void DisplayLine::ButtonClose() {
  ++i_;
  // A ">" with no button open in this line closes nothing.
  if (!buttonOpen_) return;
  buttonOpen_ = false;
  rows_ = ColourRowsFor(TextColor.red, TextColor.green, TextColor.blue);
  if (TextButtonTable.count < 0 || TextButtonTable.count >= TextButtonTableT::kCapacity) return;
  const TextWindowSettingsT& s = S();
  TextButtonT& b = TextButtonTable.buttons[TextButtonTable.count];
  const int64_t endX = penX_ - 1;
  b.endX = int32_t(endX < s.x ? s.x + int64_t(s.charAdvance) * s.charsPerLine - 1 : endX);
  b.exString.clear();
  ++TextButtonTable.count;
}

// A ruby group: the base is drawn as text, the reading small above it (to
// its right in vertical text); a reading longer than its base spreads it.
void DisplayLine::RubyOpen() {
  AppendLogByte('(');
  rubyState_ = 1;
  rubyStart_ = i_;
  ++i_;
  const size_t slash = FindInLine(text_, i_, '/');
  const size_t close = text_[slash] ? FindInLine(text_, slash + 1, ')') : slash;
  const int64_t nb = int64_t(slash - i_) / 2;
  const int64_t nr = text_[slash] ? int64_t(close - slash - 1) / 2 : 0;
  const TextWindowSettingsT& s = S();
  const int64_t lineEnd = s.x + int64_t(s.charAdvance) * s.charsPerLine;
  if (Horizontal()) {
    const RubyGroupFit fit = FitRubyGroup(penX_, lineEnd, nb, nr, rubyWidth_, s.charAdvance, s.fontWidth);
    if (fit.newLine) DisplayWrap();
    rubyExtra_ = int32_t(std::clamp<int64_t>(fit.extra, INT32_MIN, INT32_MAX));
    rubyAnchorX_ = penX_;
    rubyAnchorY_ = penY_;
    penX_ += rubyExtra_ / 2;
  } else {
    rubyAnchorX_ = penX_;
    rubyAnchorY_ = penY_;
    const int64_t extra = nr * rubyHeight_ - nb * s.fontHeight;
    rubyExtra_ = extra > 0 ? int32_t(std::min<int64_t>(extra, INT32_MAX)) : 0;
    penY_ += rubyExtra_ / 2;
  }
}

void DisplayLine::RubyReading() {
  AppendLogByte('/');
  rubyBaseCentre =
      int32_t(std::clamp<int64_t>(rubyExtra_ + int64_t(i_ - rubyStart_) * S().charAdvance / 2, INT32_MIN, INT32_MAX));
  rubyState_ = 2;
  ++i_;
  readingStart_ = i_;
}

void DisplayLine::RubyClose() {
  AppendLogByte(')');
  std::string reading;
  if (rubyState_ == 2) {
    reading.assign(text_ + readingStart_, i_ - readingStart_);
    TruncateSjis(reading, kRubyReadingLimit);
  }
  ++i_;
  rubyState_ = 3;
  const TextWindowSettingsT& s = S();
  if (s.charAdvance != 0) {
    TextCursor.column =
        int32_t(std::clamp<int64_t>(int64_t(TextCursor.column) + rubyExtra_ / s.charAdvance, INT32_MIN, INT32_MAX));
  }
  if (Horizontal()) {
    penX_ += rubyExtra_ / 2;
  } else {
    penY_ += rubyExtra_ / 2;
  }
  DrawRubyText(int32_t(rubyAnchorX_), int32_t(rubyAnchorY_), reading, true, TextColor.red, TextColor.green,
               TextColor.blue);
  rubyExtra_ = 0;
}

void DisplayLine::EndOfLine() {
  if (!pageJustCleared_ && TextCursor.column != 0) TextNewLine();
  if (instantLine_ && anythingDrawn_) CopyWindowRectToWindow();
}

}  // namespace

size_t ParseTextBraces(const char* span) {
  if (span[0] != '{') BracesError();
  size_t i = 1;
  for (;;) {
    while (span[i] == ' ' || span[i] == '\t' || span[i] == '\n') ++i;
    const char kind = span[i];
    if (kind == '}' || kind == '\0') return i;
    if (kind != '%' && kind != '$') BracesError();
    ++i;
    const int32_t number = ReadDigits(span, i);
    if (span[i] != ',') BracesError();
    ++i;
    if (kind == '%') {
      WriteNumVariable(number, ReadSignedDigits(span, i));
    } else {
      const size_t from = i;
      while (span[i] != '\0' && span[i] != ',' && span[i] != '}') {
        i += IsSjisLead(static_cast<unsigned char>(span[i])) && span[i + 1] != '\0' ? 2 : 1;
      }
      std::string value(span + from, i - from);
      TruncateSjis(value, kBraceStringLimit);
      WriteStrVariable(number, value);
    }
    while (span[i] == ' ' || span[i] == '\t' || span[i] == '\n') ++i;
    if (span[i] == ',') {
      ++i;
    } else if (span[i] != '}' && span[i] != '\0') {
      BracesError();
    }
  }
}

void ShowText(const char* text, std::span<const int32_t> scriptOffsets) {
  // What the headless backend reports as the line shown.
  platform::Observe("text", text);
  DisplayLine(text, scriptOffsets).Show();
}

void UseDefaultFontFace() {
  selectedFontFace = defaultFontFace;
  textFontFace = defaultFontFace;
}

void RestoreKinsokuDefaults() {
  KinsokuRules.noLineStart = SJ("、。，．・？！゛゜ヽヾゝゞ々ー）］｝」』");
  KinsokuRules.noLineEnd = SJ("（［｛「『");
}

void TextRunDefaults() {
  WindowChips.sprites.clear();
  LinkColors = LinkColorsT{};
  textSpeedMenu = 1;
  TextSpeedDefaults[0] = 40;
  TextSpeedDefaults[1] = 10;
  TextSpeedDefaults[2] = 0;
  eraseTextWindow = 1;
  TextItemRunDefaults();
  ChoiceRunDefaults();
  LookbackRunDefaults();
  WindowEffect.type = 1;
  clickstrChars.clear();
  WaitsRunDefaults();
}

void CreateTextColorLayer() { MakeTextLayers(); }

void LoadLookbackButtonImages() {
  LookbackButtonsT& b = LookbackButtons;
  if (b.given) return;
  const int32_t quiet = systemImageLoading;
  systemImageLoading = 1;
  LoadImageToSurface(b.upOn, "uoncur.bmp");
  LoadImageToSurface(b.upOff, "uoffcur.bmp");
  LoadImageToSurface(b.downOn, "doncur.bmp");
  LoadImageToSurface(b.downOff, "doffcur.bmp");
  systemImageLoading = quiet;
}

void TextResetState() {
  kinsokuOff = 0;
  lookbackEnabled = 1;
  ClearLog();
  TextWindowResetState();
  ClickGlyph = ClickGlyphT{};
  LoadDefaultClickGlyphs();
  clickGlyphShown = 0;
  TextButtonTable.count = 0;
  GlyphResetState();
}

}  // namespace velm
