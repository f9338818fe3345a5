/*
 * Shows earlier pages of the text log in the text window's place until the player closes the view
 * or a reset is requested. LookbackView refuses an empty log and otherwise runs a Viewer, which
 * alternates between drawing a page and polling input for the next page number. Pages count from 1
 * at the newest towards older ones. Drawing composes the window area, lays the text out with the
 * text window's own settings and puts the two page controls on top, either as arrows or as
 * sprites. Text goes to BackBuffer only, so closing can rebuild the screen by composing it again.
 */
#include "text/lookback.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "core/engine.h"
#include "core/main_window.h"
#include "core/run_loop.h"
#include "core/sjis_text.h"
#include "graphics/alpha.h"
#include "graphics/blit.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/sprites.h"
#include "graphics/window_area.h"
#include "input/input.h"
#include "platform/display.h"
#include "platform/sjis.h"
#include "sound/sound.h"
#include "text/choice.h"
#include "text/glyph.h"
#include "text/line_layout.h"
#include "text/text.h"
#include "text/text_log.h"
#include "text/text_window.h"
#include "text/wait_input.h"

namespace velm {

LookbackButtonsT LookbackButtons;
LookbackSpritesT LookbackSprites;
LookbackColorT LookbackColor;
std::string lookbackSound;

namespace {

using namespace platform;
using namespace wait_input;

// Layout is computed in 64 bits; a result out of range is pinned to the nearest limit instead of
// wrapping to the other side of the screen.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Guards the indexing of SpriteTable: a control whose number is outside the table is neither drawn
// nor hit.
bool ValidSprite(int32_t n) { return n >= 0 && n < kSpriteCount; }

// A reading of a ruby group keeps at most this many bytes, as on the page.
constexpr size_t kRubyReadingLimit = 99;

// The page's glyphs go onto the screen only: the text layers keep the
// current page, which comes back when the viewer closes.
void BlendCell(std::string_view cell, int64_t x, int64_t y, const ColourRows& colour) {
  const TextWindowSettingsT& s = TextWindowSettings;
  const int32_t w = s.fontWidth, h = s.fontHeight;
  // The pixel code below steps three bytes at a time, hence the 24-bit condition.
  if (!glyphCanvasFont || w <= 0 || h <= 0 || BackBuffer.dib.BitCount() != 24) return;
  const std::vector<uint8_t>& cov = GlyphCellCoverage(glyphCanvasFont, cell, w, h, verticalText != 0, s.bold != 0);
  if (cov.size() < size_t(w) * size_t(h)) return;
  Dib& back = BackBuffer.dib;
  const int64_t bw = back.width, bh = back.height;
  // Rows are stored bottom up: in a buffer 480 high, screen row 0 is stored row 479. Positions off
  // the screen give null, which the callers skip.
  const auto pixel = [&](int64_t px, int64_t py) -> uint8_t* {
    if (px < 0 || py < 0 || px >= bw || py >= bh) return nullptr;
    return back.bits.data() + (bh - 1 - py) * back.Stride() + px * 3;
  };
  // Scales the pixel by 255 - c, so full coverage gives black and low coverage only dims it.
  const auto darken = [](uint8_t* p, uint8_t c) {
    const uint8_t* keep = AlphaTable[size_t(255 - c)].data();
    p[0] = keep[p[0]];
    p[1] = keep[p[1]];
    p[2] = keep[p[2]];
  };
  const bool offsetShadow = s.shadow && ShadowOffset.set, rightShadow = s.shadow && !ShadowOffset.set;
  // The offset shadow needs a pass of its own before the text; in a shared pass, later shadow
  // pixels could darken text already drawn.
  if (offsetShadow) {
    for (int32_t j = 0; j < h; ++j) {
      for (int32_t i = 0; i < w; ++i) {
        const uint8_t c = cov[size_t(j) * size_t(w) + size_t(i)];
        if (uint8_t* p = c ? pixel(x + i + ShadowOffset.x, y + j + ShadowOffset.y) : nullptr) darken(p, c);
      }
    }
  }
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      const uint8_t c = cov[size_t(j) * size_t(w) + size_t(i)];
      if (c == 0) continue;
      if (uint8_t* p = pixel(x + i, y + j)) {
        // Background times 255 - c plus colour times c, in blue, green, red order. The cap at 255
        // keeps a sum of two rounded table values from wrapping to dark.
        const uint8_t* keep = AlphaTable[size_t(255 - c)].data();
        p[0] = uint8_t(std::min(255, keep[p[0]] + colour.blue[c]));
        p[1] = uint8_t(std::min(255, keep[p[1]] + colour.green[c]));
        p[2] = uint8_t(std::min(255, keep[p[2]] + colour.red[c]));
      }
      // This shadow can share the pass because cells run left to right: the pixel darkened here is
      // blended with its own text in the next step, so text stays on top.
      if (uint8_t* p = rightShadow ? pixel(x + i + 1, y + j) : nullptr) darken(p, c);
    }
  }
}

// One opening of the view. LookbackView makes a new object each time, so it starts at the newest
// page with no control lit.
class Viewer {
 public:
  // Returns what Close returns: 1 after a normal close, 0 when a reset ends the view.
  int32_t Run() {
    ShowPage();
    for (;;) {
      // Tested before anything else in each pass, so a reset leaves without the closing compose
      // and effects.
      if (menuResetRequested) return Close(false);
      if (!DoEventsIdle()) {
        platform::Sleep(0);
        continue;
      }
      const int32_t target = Input();
      if (target == kClose) return Close(true);
      // Input returns the current page when nothing happened; only a real change plays the sound
      // and redraws.
      if (target != page_) {
        page_ = target;
        if (!lookbackSound.empty()) PlaySystemWave(lookbackSound);
        ShowPage();
      }
    }
  }

 private:
  // Cannot collide with a page number, since those start at 1.
  static constexpr int32_t kClose = -1;

  int32_t Count() const { return int32_t(std::min<size_t>(TextLog.pages.size(), INT32_MAX)); }
  // With three logged pages, page 2 has an older one (3 >= 3) and page 3 has none (3 >= 4 fails).
  bool OlderExists() const { return Count() >= int64_t(page_) + 1; }
  bool NewerExists() const { return page_ > 1; }

  // ---- one page -------------------------------------------------------------------
  void ShowPage() {
    std::string text;
    GetLogPage(page_, text);
    const TextWindowSettingsT& s = TextWindowSettings;
    const int32_t sw = ScreenSize.width - 1, sh = ScreenSize.height - 1;
    // Right and bottom may go down to -1 while left and top stop at 0, so a window wholly left of
    // or above the screen gives an empty rectangle and DrawCharacter draws nothing.
    clip_ = ClipRect{std::clamp(s.windowLeft, 0, std::max(sw, 0)), std::clamp(s.windowTop, 0, std::max(sh, 0)),
                     std::clamp(s.windowRight, -1, sw), std::clamp(s.windowBottom, -1, sh)};
    if (first_) HideTextWindow();
    textWindowDrawn = 1;
    const DirtyRectT area{clip_.left, clip_.top, Clamp32(int64_t(clip_.right) + 2), Clamp32(int64_t(clip_.bottom) + 2)};
    ComposeRect(&area);
    // The first page enters with the window's configured effect; turning pages uses a fixed effect
    // of zero time.
    if (first_) RunEffect(WindowEffect.type, WindowEffect.time, WindowEffect.mask, &area);
    else RunEffect(1, 0, std::string(), &area);
    first_ = false;
    // Must come before DrawPage: BlendCell draws with the font selected here and gives up when
    // there is none.
    CreateTextFont(verticalText != 0, s.bold != 0);
    DrawPage(text);
    // Taken after the text and before the controls, so the backups hold the page as it looks
    // without arrows. DrawArrow relies on that to erase them.
    SaveArrowAreas();
    // A control that this page does not offer is not lit.
    if ((hover_ == 1 && !OlderExists()) || (hover_ == -1 && !NewerExists())) hover_ = 0;
    DrawControls();
    DropClicksAndChars();
    // One move for the whole page: the queue would merge one per byte.
    int32_t mx = 0, my = 0;
    // A pointer at rest sends no move of its own; this one makes Input work out which control lies
    // under it on the new page.
    if (!modeTorvel && GetCursorClientPos(MainWindow(), mx, my)) {
      PostMessage(MainWindow(), WM_MOUSEMOVE, 0, MakeLParam(mx, my));
    }
  }

  // Walks the text once, moving the pen x_, y_. `part` tracks the ruby group: the base is drawn as
  // ordinary cells, the reading is skipped and drawn at the closing bracket.
  void DrawPage(const std::string& text) {
    const TextWindowSettingsT& s = TextWindowSettings;
    const bool vertical = verticalText != 0;
    ruby_ = RubySettings.on || (RubySettings.on2 && text.find('(') != std::string::npos);
    rubyW_ = RubySettings.fontWidth == -1 ? s.fontWidth / 2 : RubySettings.fontWidth;
    rubyH_ = RubySettings.fontWidth == -1 ? s.fontHeight / 2 : RubySettings.fontHeight;
    x_ = s.x;
    y_ = s.y;
    // Leaves room for readings above the first line. With lineAdvance 30, fontHeight 24 and rubyH_
    // 12, the pen starts 18 lower under on2 and 6 lower otherwise.
    if (ruby_ && !vertical) y_ += int64_t(s.lineAdvance) - s.fontHeight + (RubySettings.on2 ? rubyH_ : 0);
    // Vertical text begins in the rightmost column and NewLine moves left. With x 10, 20 columns
    // and step 26 that is 10 + 19 * 26 = 504.
    if (vertical) x_ = s.x + int64_t(s.charsPerLine - 1) * s.charAdvance;
    rows_ = ColourRowsFor(LookbackColor.red, LookbackColor.green, LookbackColor.blue);
    bool justWrapped = false;
    int64_t anchorX = 0, anchorY = 0, extra = 0;
    size_t readingStart = 0;
    enum class Ruby { None, Base, Reading } part = Ruby::None;
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\n' || c == '\\') {
        // A break in the text right after an automatic wrap is swallowed; otherwise a line that
        // exactly fills the width would be followed by a blank one.
        if (!justWrapped) NewLine(false);
        justWrapped = false;
        ++i;
        continue;
      }
      if (c == '(' && part == Ruby::None) {
        // Plain byte searches are enough: second bytes in Shift-JIS start at 0x40, above both `/`
        // and `)`.
        const size_t slash = text.find('/', i + 1), close = text.find(')', i + 1);
        const size_t baseEnd = std::min({slash, close, n});
        // Bytes halved to two-byte characters. For `(` at 0, `/` at 5 and `)` at 12, the base has
        // (5 - 0 - 1) / 2 = 2 and the reading (12 - 5 - 1) / 2 = 3. An unclosed group counts no
        // reading.
        const int64_t nb = int64_t(baseEnd - i - 1) / 2;
        const int64_t nr = slash < close && close != std::string::npos ? int64_t(close - slash - 1) / 2 : 0;
        const int64_t lineEnd = s.x + int64_t(s.charAdvance) * s.charsPerLine;
        extra = 0;
        if (!vertical) {
          const RubyGroupFit fit = FitRubyGroup(x_, lineEnd, nb, nr, rubyW_, s.charAdvance, s.fontWidth);
          if (fit.newLine) NewLine(true);
          extra = fit.extra;
          // The anchor is taken after a possible new line but before the shift, so the reading
          // starts at the group's edge while the base is centred. An extra of 12 moves the pen 6
          // here and 6 more at the closing bracket.
          anchorX = x_;
          anchorY = y_;
          x_ += extra / 2;
        } else {
          anchorX = x_;
          anchorY = y_;
          extra = std::max<int64_t>(0, nr * rubyH_ - nb * s.fontHeight);
          y_ += extra / 2;
        }
        // As the page's display had it: half the bytes from '(' to '/'.
        rubyBaseCentre = Clamp32(extra + (2 * nb + 1) * s.charAdvance / 2);
        part = Ruby::Base;
        justWrapped = false;
        ++i;
        continue;
      }
      if (c == '/' && part == Ruby::Base) {
        part = Ruby::Reading;
        readingStart = ++i;
        continue;
      }
      if (c == ')' && part != Ruby::None) {
        // Stays empty for a group closed without a `/`.
        std::string reading;
        if (part == Ruby::Reading) {
          reading = text.substr(readingStart, i - readingStart);
          TruncateSjis(reading, kRubyReadingLimit);
        }
        if (vertical) y_ += extra / 2;
        else x_ += extra / 2;
        // Coverage is not recorded, which leaves the text layers to the current page. The call
        // also copies its own rectangle to the window.
        DrawRubyText(Clamp32(anchorX), Clamp32(anchorY), reading, false, LookbackColor.red, LookbackColor.green,
                     LookbackColor.blue);
        part = Ruby::None;
        ++i;
        continue;
      }
      if (part == Ruby::Reading) {
        // Skips whole characters, because a second byte can equal `\` and would be read as a line
        // break.
        i += IsSjisLead(c) && i + 1 < n ? 2 : 1;
        continue;
      }
      // A lead byte at the page's end is drawn alone.
      const size_t width = IsSjisLead(c) && i + 1 < n ? 2 : 1;
      DrawCharacter(std::string_view(text.data() + i, width));
      i += width;
      // Looks only at what follows the drawn cell, with the pen already moved on by DrawCharacter.
      justWrapped = WrapAfter(std::string_view(text.data() + i, n - i));
    }
  }

  // Moves the pen to the start of the next line, or of the next column to the left when vertical.
  // `forRuby` is passed when a group did not fit on its line.
  void NewLine(bool forRuby) {
    const TextWindowSettingsT& s = TextWindowSettings;
    if (verticalText) {
      y_ = s.y;
      x_ -= s.charAdvance;
      return;
    }
    x_ = s.x;
    // With lineAdvance 30, fontHeight 24 and rubyH_ 12, a ruby group moves down 42 under on2 and
    // 36 otherwise; an ordinary break on a ruby page moves 42 or 30.
    if (forRuby) y_ += RubySettings.on2 ? int64_t(s.lineAdvance) + rubyH_ : 2 * int64_t(s.lineAdvance) - s.fontHeight;
    else y_ += int64_t(s.lineAdvance) + (ruby_ && RubySettings.on2 ? rubyH_ : 0);
  }

  void DrawCharacter(std::string_view cell) {
    const TextWindowSettingsT& s = TextWindowSettings;
    // Only the cell's origin is tested. A cell outside is not drawn but still moves the pen, so
    // the layout does not depend on clipping.
    if (x_ >= clip_.left && x_ <= clip_.right && y_ >= clip_.top && y_ <= clip_.bottom) {
      BlendCell(cell, x_, y_, rows_);
      // Copied cell by cell, so the text appears as it is laid out. The extra column takes in the
      // shadow one pixel to the right.
      CopyBackBufferToWindow(x_, y_, int64_t(std::max(s.charAdvance, s.fontWidth)) + 1,
                             std::max(s.lineAdvance, s.fontHeight));
    }
    if (verticalText) y_ += s.lineAdvance;
    else x_ += s.charAdvance;
  }

  // The line breaks before the next character when the chain that must
  // stay with it no longer fits.
  bool WrapAfter(std::string_view rest) {
    const TextWindowSettingsT& s = TextWindowSettings;
    LookaheadBuffer buffer;
    FillLookahead(rest, buffer);
    const int32_t kept = KeptWithNext(buffer, KinsokuRules.noLineStart, KinsokuRules.noLineEnd, kinsokuOff != 0);
    if (verticalText) {
      const int64_t last = s.y + int64_t(s.lines - 1) * s.lineAdvance;
      if (!BreaksBefore(y_, s.lineAdvance, kept, last, s.lines)) return false;
    } else {
      // With x 10, step 26 and 20 cells the last one sits at 504. After it the pen is at 530, so
      // the line breaks even when nothing is kept.
      const int64_t last = s.x + int64_t(s.charsPerLine - 1) * s.charAdvance;
      if (!BreaksBefore(x_, s.charAdvance, kept, last, s.charsPerLine)) return false;
    }
    NewLine(false);
    return true;
  }

  // ---- the controls ---------------------------------------------------------------
  struct Arrow {
    int64_t x = 0, y = 0;
    int32_t w = 0, h = 0;
  };
  Arrow UpArrow() const { return ArrowAt(LookbackButtons.upOff, true); }
  Arrow DownArrow() const { return ArrowAt(LookbackButtons.downOff, false); }
  // Aligned to the window's right edge, in its top or bottom corner. The size comes from the unlit
  // image, so the hit area does not change when the arrow lights up.
  static Arrow ArrowAt(const Surface& image, bool top) {
    const TextWindowSettingsT& s = TextWindowSettings;
    Arrow a;
    a.w = std::max(image.SurfaceCellWidth(), 0);
    a.h = std::max(image.dib.height, 0);
    a.x = int64_t(s.windowRight) - a.w;
    a.y = top ? int64_t(s.windowTop) : int64_t(s.windowBottom) - a.h;
    return a;
  }

  void SaveArrowAreas() {
    if (LookbackSprites.on) return;
    const Arrow up = UpArrow(), down = DownArrow();
    // The surface is at least 1 x 1 even for an arrow without an image; the copy keeps the real
    // size, possibly zero.
    upBackup_.CreateSurface(std::max(up.w, 1), std::max(up.h, 1), 24);
    upBackup_.BltIntoSurface(0, 0, up.w, up.h, BackBuffer, Clamp32(up.x), Clamp32(up.y));
    downBackup_.CreateSurface(std::max(down.w, 1), std::max(down.h, 1), 24);
    downBackup_.BltIntoSurface(0, 0, down.w, down.h, BackBuffer, Clamp32(down.x), Clamp32(down.y));
  }

  void DrawArrow(const Arrow& a, Surface& backup, Surface& image, bool shown) {
    const int32_t x = Clamp32(a.x), y = Clamp32(a.y);
    // Restoring the page first removes the previous arrow, whether it changes its look or is no
    // longer offered.
    BackBuffer.BltIntoSurface(x, y, a.w, a.h, backup, 0, 0);
    if (shown && image.HasImage()) {
      // Right and bottom are inclusive: x 615 and width 24 end at 638.
      const ClipRect cell{x, y, Clamp32(a.x + a.w - 1), Clamp32(a.y + a.h - 1)};
      BlitSprite(image, BackBuffer, &cell, x, y);
    }
    CopyBackBufferToWindow(a.x, a.y, a.w, a.h);
  }

  void DrawControls() {
    if (!LookbackSprites.on) {
      LookbackButtonsT& b = LookbackButtons;
      DrawArrow(UpArrow(), upBackup_, hover_ == 1 ? b.upOn : b.upOff, OlderExists());
      DrawArrow(DownArrow(), downBackup_, hover_ == -1 ? b.downOn : b.downOff, NewerExists());
      return;
    }
    const int32_t first = LookbackSprites.first, second = LookbackSprites.second;
    if (ValidSprite(first)) {
      // Each sprite is marked dirty even when it becomes invisible, so the compose below also
      // removes its old picture.
      SpriteTable.visible[first] = OlderExists() ? 1 : 0;
      SpriteTable.surface[first].cell = hover_ == 1 ? 1 : 0;
      DirtySpriteRect(first);
    }
    if (ValidSprite(second)) {
      SpriteTable.visible[second] = NewerExists() ? 1 : 0;
      SpriteTable.surface[second].cell = hover_ == -1 ? 1 : 0;
      DirtySpriteRect(second);
    }
    textWindowDrawn = 1;
    ComposeRect(&DirtyRect);
    RunEffect(1, 0, std::string(), &DirtyRect);
  }

  bool Over(bool older, int64_t mx, int64_t my) const {
    if (LookbackSprites.on) {
      const int32_t n = older ? LookbackSprites.first : LookbackSprites.second;
      if (!ValidSprite(n)) return false;
      const Surface& sprite = SpriteTable.surface[n];
      const int64_t x = SpriteTable.x[n], y = SpriteTable.y[n];
      // Both edges count here: a sprite at 100 with width 24 is hit from 100 to 124.
      return x <= mx && mx <= x + sprite.SurfaceCellWidth() && y <= my && my <= y + sprite.dib.height;
    }
    const Arrow a = older ? UpArrow() : DownArrow();
    // Edges are excluded here: an arrow at 615 with width 24 is hit from 616 to 638.
    return a.x < mx && mx < a.x + a.w && a.y < my && my < a.y + a.h;
  }

  // ---- input ----------------------------------------------------------------------
  // The page to show next, or kClose.
  int32_t Input() {
    const int32_t message = LastMessage();
    if (message == int32_t(WM_MOUSEMOVE)) {
      const int64_t mx = enginePtr->inputX, my = enginePtr->inputY;
      int32_t h = 0;
      if (OlderExists() && Over(true, mx, my)) h = 1;
      // Where the two controls overlap, the newer one wins by being tested last.
      if (NewerExists() && Over(false, mx, my)) h = -1;
      if (h != hover_) {
        hover_ = h;
        DrawControls();
      }
    } else if (message == int32_t(WM_MOUSEWHEEL)) {
      // For a wheel message inputX holds the turn rather than a position: positive goes to older
      // pages.
      if (enginePtr->inputX > 0) return OlderExists() ? page_ + 1 : page_;
      return NewerExists() ? page_ - 1 : page_;
    } else if (MainWindowInFront()) {
      const bool newer = IsKeyDown(VK_NEXT) || IsKeyDown(VK_DOWN);
      const bool older = IsKeyDown(VK_PRIOR) || IsKeyDown(VK_UP);
      const uint32_t now = TimeGetTime();
      // Releasing the keys clears the wait, so the next press acts at once instead of after the
      // repeat time.
      if (!newer && !older) repeatAt_ = 0;
      // The signed difference survives the timer's wrap: now 5 against 0xFFFFFFFB gives 10, which
      // is past.
      if (int32_t(now - repeatAt_) > 0 || repeatAt_ == 0) {
        if (newer && NewerExists()) {
          repeatAt_ = now + kKeyRepeatMs;
          return page_ - 1;
        }
        if (older && !newer && OlderExists()) {
          repeatAt_ = now + kKeyRepeatMs;
          return page_ + 1;
        }
      }
    }
    if (ClickFlags.left) {
      ClickFlags.left = 0;
      if (hover_ == 0) return kClose;
      // hover_ is the page step itself, and it is non-zero only while that page exists, so the sum
      // stays within the log.
      return page_ + hover_;
    }
    if (ClickFlags.right || Held(VK_ESCAPE)) {
      WaitForEscapeUp();
      // Cleared after the wait, so a right click made meanwhile is dropped too.
      ClickFlags.right = 0;
      return kClose;
    }
    return page_;
  }

  // Without `restore` only the backups and the active flag are released and the screen is left
  // alone; with it the normal picture is brought back.
  int32_t Close(bool restore) {
    upBackup_.ResetSurface();
    downBackup_.ResetSurface();
    lookbackActive = 0;
    if (!restore) return 0;
    const TextWindowSettingsT& s = TextWindowSettings;
    if (textWindowShown && eraseTextWindow) {
      // The window first leaves with its own effect; the flag goes back to 1 below for the final
      // compose.
      textWindowDrawn = 0;
      textWindowShown = 0;
      AddDirtyRect(s.windowLeft, s.windowTop, s.windowRight, s.windowBottom);
      ComposeRect(&DirtyRect);
      RunEffect(WindowEffect.type, WindowEffect.time, WindowEffect.mask, &DirtyRect);
    }
    textWindowDrawn = 1;
    if (LookbackSprites.on) {
      for (int32_t n : {LookbackSprites.first, LookbackSprites.second}) {
        if (!ValidSprite(n)) continue;
        // Hidden before the final compose, so the page controls do not remain on the restored
        // screen.
        SpriteTable.visible[n] = 0;
        DirtySpriteRect(n);
      }
    }
    ComposeRect(nullptr);
    RunEffect(WindowEffect.type, WindowEffect.time, WindowEffect.mask, nullptr);
    return 1;
  }

  int32_t page_ = 1;
  // 1 for the older control, -1 for the newer, 0 for neither.
  int32_t hover_ = 0;
  // Earliest time of the next key-driven turn; 0 means no wait is running.
  uint32_t repeatAt_ = 0;
  bool first_ = true;
  // The window's rectangle within the screen, edges included.
  ClipRect clip_;
  ColourRows rows_;
  bool ruby_ = false;
  int32_t rubyW_ = 0, rubyH_ = 0;
  int64_t x_ = 0, y_ = 0;
  Surface upBackup_, downBackup_;
};

}  // namespace

int32_t LookbackView() {
  // A headless run reports each opening.
  platform::Observe("lookback", "view");
  lookbackActive = 1;
  // Without pages the view never opens: the active flag is taken back and 0 returned, as after a
  // reset.
  if (TextLog.pages.empty()) {
    if (!MenuSounds.warning.empty()) PlaySystemWave(MenuSounds.warning);
    lookbackActive = 0;
    return 0;
  }
  return Viewer().Run();
}

void LookbackRunDefaults() {
  LookbackColor = LookbackColorT{};
  lookbackSound.clear();
  LookbackSprites = LookbackSpritesT{};
  // Only the flag is cleared; the button images are not touched here.
  LookbackButtons.given = 0;
}

}  // namespace velm
