// Inside the glyph rasteriser: which installed file a face name means.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/glyphs.h"

namespace velm::platform::glyph_detail {

struct ResolvedFace {
  std::string path;    // empty: nothing could be found
  int index = 0;       // face index inside the file
  std::string family;  // UTF-8, the family's first name
  bool bold = false;   // the file is itself a bold face
};

// `face` is UTF-8 without the "@". Cached per (face, bold, fixedPitch).
const ResolvedFace& ResolveFace(const std::string& face, bool bold, bool fixedPitch);
// The installed family a Windows face name stands for; the name itself when
// it is not in the alias table.
std::string AliasFamily(const std::string& face);
std::vector<FontFaceInfo> ListJapaneseFaces();
// The fontconfig configuration file to resolve and list faces with; empty
// for the system's. The resolved faces are forgotten.
bool UseConfiguration(const std::string& file);

}  // namespace velm::platform::glyph_detail
