// Face names to font files through fontconfig. Games name Windows faces;
// those map to the IPA faces of the same design, and any name that is not
// installed falls back to a face that can show Japanese (fontconfig's own
// fallback would pick whatever covers Latin, without kana).
#include "platform/glyph_faces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/sjis.h"

namespace velm::platform::glyph_detail {
namespace {

struct Alias {
  const char* windowsName;
  const char* family;
};

// Full-width and half-width spellings both occur in scripts.
constexpr Alias kAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"},   {"MS Gothic", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS PGothic", "IPAPGothic"},
    {"ＭＳ ＵＩ Gothic", "IPAPGothic"}, {"MS UI Gothic", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},       {"MS Mincho", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},     {"MS PMincho", "IPAPMincho"},
};

// The face of an empty name: the usual Japanese gothic.
constexpr const char* kDefaultFamily = "IPAGothic";

FcConfig* SystemConfig() {
  static FcConfig* config = [] {
    FcInit();
    return FcConfigGetCurrent();
  }();
  return config;
}

// A configuration of a test's own, in place of the system's while set.
FcConfig* ownConfig = nullptr;

FcConfig* Config() { return ownConfig ? ownConfig : SystemConfig(); }

std::mutex resolveLock;
std::map<std::tuple<std::string, bool, bool>, ResolvedFace> resolveCache;

bool CoversKana(FcPattern* font) {
  FcCharSet* charset = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) return false;
  return FcCharSetHasChar(charset, 0x3042) && FcCharSetHasChar(charset, 0x6F22);
}

bool IsFixedPitch(FcPattern* font) {
  int spacing = FC_PROPORTIONAL;
  if (FcPatternGetInteger(font, FC_SPACING, 0, &spacing) != FcResultMatch) return false;
  return spacing == FC_DUAL || spacing == FC_MONO || spacing == FC_CHARCELL;
}

std::string FirstFamily(FcPattern* font) {
  FcChar8* family = nullptr;
  if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch) return {};
  return reinterpret_cast<const char*>(family);
}

ResolvedFace FromPattern(FcPattern* font) {
  ResolvedFace face;
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return face;
  face.path = reinterpret_cast<const char*>(file);
  int index = 0;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) face.index = index;
  face.family = FirstFamily(font);
  int weight = FC_WEIGHT_REGULAR;
  if (FcPatternGetInteger(font, FC_WEIGHT, 0, &weight) == FcResultMatch) face.bold = weight >= FC_WEIGHT_DEMIBOLD;
  return face;
}

bool Scalable(FcPattern* font) {
  FcBool outline = FcFalse;
  return FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && outline;
}

ResolvedFace Resolve(const std::string& face, bool bold, bool fixedPitch) {
  const std::string family = face.empty() ? kDefaultFamily : AliasFamily(face);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(Config(), pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(Config(), pattern, FcFalse, nullptr, &result);
  ResolvedFace chosen;
  if (sorted) {
    // The best candidate that can show Japanese; with fixed pitch asked, the
    // best monospaced one among those (a proportional face is not taken by
    // name then, as the Windows font mapper weighs pitch above the name).
    FcPattern* best = nullptr;
    FcPattern* bestFixed = nullptr;
    FcPattern* anyScalable = nullptr;
    for (int i = 0; i < sorted->nfont; ++i) {
      FcPattern* candidate = sorted->fonts[i];
      if (!Scalable(candidate)) continue;
      if (!anyScalable) anyScalable = candidate;
      if (!CoversKana(candidate)) continue;
      if (!best) best = candidate;
      if (!bestFixed && IsFixedPitch(candidate)) bestFixed = candidate;
      if (best && bestFixed) break;
    }
    FcPattern* pick = fixedPitch && bestFixed ? bestFixed : best ? best : anyScalable;
    if (pick) {
      // Sorted fonts carry only the font's own elements; FcFontRenderPrepare
      // is not needed for the file and index.
      chosen = FromPattern(pick);
    }
    FcFontSetDestroy(sorted);
  }
  FcPatternDestroy(pattern);
  return chosen;
}

}  // namespace

std::string AliasFamily(const std::string& face) {
  for (const Alias& alias : kAliases) {
    if (face == alias.windowsName) return alias.family;
  }
  // Half-width names are matched without regard to case, as on Windows.
  for (const Alias& alias : kAliases) {
    const std::string_view name = alias.windowsName;
    if (name.size() == face.size() &&
        std::equal(name.begin(), name.end(), face.begin(), [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? a + 32 : a) == (b >= 'A' && b <= 'Z' ? b + 32 : b);
        })) {
      return alias.family;
    }
  }
  return face;
}

const ResolvedFace& ResolveFace(const std::string& face, bool bold, bool fixedPitch) {
  std::lock_guard guard(resolveLock);
  auto key = std::make_tuple(face, bold, fixedPitch);
  auto it = resolveCache.find(key);
  if (it == resolveCache.end()) it = resolveCache.emplace(key, Resolve(face, bold, fixedPitch)).first;
  return it->second;
}

bool UseConfiguration(const std::string& file) {
  FcConfig* replacement = nullptr;
  if (!file.empty()) {
    SystemConfig();
    replacement = FcConfigCreate();
    if (!replacement || !FcConfigParseAndLoad(replacement, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) ||
        !FcConfigBuildFonts(replacement)) {
      if (replacement) FcConfigDestroy(replacement);
      return false;
    }
  }
  std::lock_guard guard(resolveLock);
  if (ownConfig) FcConfigDestroy(ownConfig);
  ownConfig = replacement;
  resolveCache.clear();
  return true;
}

std::vector<FontFaceInfo> ListJapaneseFaces() {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_OUTLINE, FC_FONTFORMAT,
                                          FC_CHARSET, nullptr);
  FcFontSet* fonts = FcFontList(Config(), pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  // One entry per family, under its Japanese name when it has one.
  std::map<std::string, FontFaceInfo> byName;
  if (fonts) {
    for (int i = 0; i < fonts->nfont; ++i) {
      FcPattern* font = fonts->fonts[i];
      if (!CoversKana(font)) continue;
      std::string name = FirstFamily(font);
      for (int n = 0;; ++n) {
        FcChar8* lang = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(font, FC_FAMILYLANG, n, &lang) != FcResultMatch) break;
        if (FcPatternGetString(font, FC_FAMILY, n, &family) != FcResultMatch) break;
        if (std::string_view(reinterpret_cast<const char*>(lang)) == "ja") {
          name = reinterpret_cast<const char*>(family);
          break;
        }
      }
      if (name.empty() || name[0] == '@') continue;
      const std::string sjis = Utf8ToSjis(name);
      // A name that Shift-JIS cannot spell could not be asked for again.
      if (SjisToUtf8(sjis) != name) continue;
      FontFaceInfo& info = byName[sjis];
      info.face = sjis;
      info.fixedPitch = info.fixedPitch || IsFixedPitch(font);
      FcChar8* format = nullptr;
      const bool trueType = FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                            (std::string_view(reinterpret_cast<const char*>(format)) == "TrueType" ||
                             std::string_view(reinterpret_cast<const char*>(format)) == "CFF");
      info.trueType = info.trueType || (trueType && Scalable(font));
    }
    FcFontSetDestroy(fonts);
  }
  std::vector<FontFaceInfo> faces;
  for (auto& [name, info] : byName) {
    faces.push_back(info);
    FontFaceInfo vertical = info;
    vertical.face = "@" + info.face;
    faces.push_back(vertical);
  }
  return faces;
}

}  // namespace velm::platform::glyph_detail

// fontconfig loses a little memory while it parses its configuration, once
// per process; the leak checker of sanitizer builds is told so, since the
// memory is not ours to free.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELM_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELM_LEAK_CHECKED 1
#endif
#ifdef VELM_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
// Quietly: tests read the program's standard error.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
