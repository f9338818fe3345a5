/*
 * Splits an image string into ImageSpecParts in one pass from left to right, without touching
 * files or surfaces. ParseImageSpec moves one SpecReader along the string and hands filters, cell
 * layouts and string images to helpers, each of which leaves the cursor behind what it has read.
 * The order is fixed as filter, tag, file name. A malformed tag ends in a script error that does
 * not return, so the caller never gets a half-read result.
 */
#include "graphics/image_spec.h"

#include <algorithm>
#include <cstring>

#include "core/lexer.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "platform/sjis.h"

namespace velm {
namespace {

[[noreturn]] void TagError() { ScriptError(SJ("タグエラー"), SJ("タグの指定がおかしいです。")); }

// A cursor over the image string; past the end it reads '\0'.
class SpecReader {
 public:
  // Keeps a reference, so the string has to outlive the reader.
  explicit SpecReader(const std::string& s) : s_(s) {}
  char At(size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
  // A zero byte inside the string also counts as the end.
  bool AtEnd() const { return i_ >= s_.size() || s_[i_] == '\0'; }
  // The cursor stops at the size, which keeps the substr in Rest within its valid range.
  void Skip(size_t n = 1) { i_ = std::min(i_ + n, s_.size()); }
  // One character: two bytes for a Shift-JIS lead byte.
  void SkipChar() { Skip(platform::IsSjisLead(static_cast<unsigned char>(At())) && At(1) ? 2 : 1); }
  void SkipBlanks() {
    while (At() == ' ' || At() == '\t') Skip();
  }
  const char* Here() const { return s_.c_str() + i_; }
  std::string Rest() const { return s_.substr(i_); }

  // Decimal digits, saturating; none reads 0 (or is an error when required).
  int32_t Number(bool required, bool allowSign) {
    SkipBlanks();
    // A sign without digits reads as 0 unless a number is required.
    bool negative = false;
    if (allowSign && (At() == '-' || At() == '+')) {
      negative = At() == '-';
      Skip();
    }
    if (required && !IsDigit(At())) TagError();
    int64_t v = 0;
    while (IsDigit(At())) {
      // Limited after each digit, so the product stays far inside 64 bits. "99999999999" gives
      // 2147483647 with all its digits consumed, and with a minus sign -2147483647, which still
      // fits.
      v = std::min<int64_t>(v * 10 + (At() - '0'), INT32_MAX);
      Skip();
    }
    return int32_t(negative ? -v : v);
  }
  // Skips to just after the next `c`; the end of the string first is an error.
  void PastNext(char c) {
    // Whatever stands before the wanted character is ignored, so "4x,9" read as a number and then
    // a comma gives 4 and goes on at 9.
    while (At() != c) {
      if (AtEnd()) TagError();
      SkipChar();
    }
    Skip();
  }
  // Reads a name up to (not including) one of the stop characters.
  std::string NameUntil(const char* stops) {
    std::string out;
    // The end is tested first because strchr also finds the terminating zero. Whole characters are
    // copied, so a two-byte character is not split.
    while (!AtEnd() && !std::strchr(stops, At())) {
      const size_t before = i_;
      SkipChar();
      out.append(s_, before, i_ - before);
    }
    return out;
  }
  // `#rrggbb` at the cursor: the colour, and the cursor behind it.
  uint32_t Colour() {
    // ParseColor gets the digits behind the '#'; the cursor then moves seven bytes, the '#' and
    // six digits, whatever they were.
    const uint32_t c = ParseColor(Here() + 1);
    Skip(7);
    return c;
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  const std::string& s_;
  size_t i_ = 0;
};

// Takes a lower-case letter and matches both cases. Only filters use it; the tag letters are
// matched in lower case alone.
bool Is(char c, char lower) { return c == lower || c == lower - 'a' + 'A'; }

// "<b128,rgb255,128,64>" sets the brightness factor to 128 and the red, green and blue factors to
// 255, 128 and 64. Entries may come in either order, and a repeated one replaces the earlier
// value.
void ParseFilters(SpecReader& r, ImageSpecParts& out) {
  r.Skip();  // '<'
  for (;;) {
    const char c = r.At();
    if (r.AtEnd()) TagError();
    if (c == '>') {
      r.Skip();
      return;
    }
    if (c == ' ' || c == '\t' || c == ',') {
      r.Skip();
    } else if (Is(c, 'b')) {
      r.Skip();
      out.brightness = true;
      out.brightnessFactor = r.Number(true, false);
    } else if (Is(c, 'r') && Is(r.At(1), 'g') && Is(r.At(2), 'b')) {
      r.Skip(3);
      out.rgb = true;
      int32_t* factors[3] = {&out.factorRed, &out.factorGreen, &out.factorBlue};
      for (int k = 0; k < 3; ++k) {
        if (k > 0) {
          r.SkipBlanks();
          if (r.At() != ',') TagError();
          r.Skip();
        }
        *factors[k] = r.Number(true, false);
      }
    } else {
      TagError();
    }
  }
}

// "/4,100,0" means four cells, interval 100 and loop mode 0. "/3,<10,20,30>,1" gives each cell its
// own interval and sets cellInterval to -1 to mark that the list applies.
void ParseCells(SpecReader& r, ImageSpecParts& out) {
  r.Skip();  // '/'
  out.cells = true;
  // Fewer than one cell would divide by zero wherever the cell width is taken.
  out.cellCount = std::max(r.Number(false, false), 1);
  r.PastNext(',');
  r.SkipBlanks();
  if (r.At() == '<') {
    r.Skip();
    out.cellInterval = -1;
    // A tag may hold more than one cell layout; the later list replaces the earlier one instead of
    // extending it.
    out.cellIntervals.clear();
    for (int32_t k = 0; k < out.cellCount; ++k) {
      out.cellIntervals.push_back(r.Number(false, false));
      if (k + 1 < out.cellCount) {
        // This also bounds the loop: a huge cell count with a short list stops at the end of the
        // string instead of growing the vector on and on.
        if (r.AtEnd()) TagError();
        r.SkipChar();  // any one character separates the intervals
      } else {
        if (r.At() != '>') TagError();
        r.Skip();
      }
    }
  } else {
    out.cellInterval = r.Number(false, false);
  }
  r.PastNext(',');
  out.loopMode = r.Number(false, false);
  // Loop mode 3 replaces the interval, even the -1 of a list.
  if (out.loopMode == 3) out.cellInterval = kStillInterval;
}

// ":s#ff0000#00ff00Hello" gives two colours and the text "Hello". ":s/24,24,2;#ffffff$5" adds
// character width, height and spacing and takes the text from string variable 5. A fourth number
// before the ';' sets the glyph type.
void ParseStringImage(SpecReader& r, ImageSpecParts& out) {
  r.Skip();  // 's'
  out.kind = ImageSpecParts::Kind::String;
  if (r.At() == '/') {
    r.Skip();
    out.sized = true;
    out.charWidth = r.Number(false, true);
    r.PastNext(',');
    out.charHeight = r.Number(false, true);
    r.PastNext(',');
    out.spacing = r.Number(false, true);
    while (r.At() != ',' && r.At() != ';') {
      if (r.AtEnd()) TagError();
      r.SkipChar();
    }
    if (r.At() == ',') {
      r.Skip();
      out.glyphTypeGiven = true;
      out.glyphType = r.Number(false, true);
      r.PastNext(';');
    } else {
      r.Skip();
    }
  }
  while (r.At() == '#' && out.colours.size() < 11) out.colours.push_back(int32_t(r.Colour()));
  // LoadStringImage makes one cell per colour, so none at all would leave it without a cell.
  if (out.colours.empty()) ScriptError(SJ("エラー"), SJ("画像タグ:sの次は色指定#rrggbbです。"));
  if (r.At() == '$') {
    r.Skip();
    out.textVariable = r.Number(false, false);
  } else {
    out.text = r.Rest();
    TruncateSjis(out.text, kImageNameLimit);
  }
}

}  // namespace

void ParseImageSpec(const std::string& spec, ImageSpecParts& out) {
  out = ImageSpecParts{};
  // Only a '*' in the very first place makes a placeholder; the rest of the string is then
  // ignored.
  if (!spec.empty() && spec[0] == '*') {
    out.kind = ImageSpecParts::Kind::Placeholder;
    return;
  }
  SpecReader r(spec);
  if (r.At() == '<') ParseFilters(r, out);
  if (r.At() == ':') {
    r.Skip();
    out.tagPart = true;
    r.SkipBlanks();
    const char c = r.At();
    switch (c) {
      case 'a': out.transMode = 1; r.Skip(); break;
      case 'c': out.transMode = 3; r.Skip(); break;
      case 'l': out.transMode = 0; r.Skip(); break;
      case 'r': out.transMode = 4; r.Skip(); break;
      case '#': {
        // The value is 0xRRGGBB with red in the high byte: "#ff8000" gives 255, 128 and 0.
        const uint32_t key = r.Colour();
        out.transMode = 2;
        out.keyColour = true;
        out.keyRed = int32_t(key >> 16 & 0xFF);
        out.keyGreen = int32_t(key >> 8 & 0xFF);
        out.keyBlue = int32_t(key & 0xFF);
        break;
      }
      case '!':
        r.Skip();
        out.transMode = 2;
        out.keyIndexGiven = true;
        out.keyIndex = r.Number(false, false);
        break;
      case 'm':
        r.Skip();
        // CombineMask sets mode 1 once the mask is attached; 3 stays when that step does not run.
        out.transMode = 3;
        out.mask = true;
        // The name ends at '/' as well as ';', because a cell layout may follow it; a mask name
        // therefore cannot contain a '/'.
        out.maskFile = r.NameUntil("/;");
        break;
      case 's':
        ParseStringImage(r, out);
        // A string image has no file name, so the search for the closing ';' below is skipped.
        return;
      default:
        // No letter: a cell layout or the end of the tag may follow at once.
        if (c != '/' && c != ';' && !r.AtEnd()) r.SkipChar();
        break;
    }
    // Characters that belong to nothing are passed over until the ';'. In ":c/2,100,0;a.bmp" the
    // layout is read at the '/' and the file name starts after the ';'.
    for (;;) {
      if (r.At() == ';') {
        r.Skip();
        break;
      }
      // A tag part must end in ';' before the file name.
      if (r.AtEnd()) TagError();
      if (r.At() == '/') ParseCells(r, out);
      else r.SkipChar();
    }
  }
  // Without filter and tag this is the whole string; blanks in it are kept.
  out.fileName = r.Rest();
  TruncateSjis(out.fileName, kImageNameLimit);
}

}  // namespace velm
