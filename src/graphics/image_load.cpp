/*
 * Turns one image string into pixels in one Surface. LoadImageToSurface calls LoadSurfaceFromSpec,
 * which parses the string, copies the tag values to the surface and then tries disk, archives and
 * extraction in that order; mask and filters work on the result. Files and archives are reached
 * through the imageSources table, whose archive input must be opened before it is read and closed
 * afterwards. The flags jpegRetry, ignoreLoadErrors and systemImageLoading decide whether a
 * missing file raises a script error, leaves the surface empty or gives a blank image.
 */
#include "graphics/image_load.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/engine.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/variables.h"
#include "graphics/bmp.h"
#include "graphics/image_spec.h"
#include "platform/files.h"
#include "platform/picture_codec.h"
#include "platform/platform.h"
#include "plugins/plugins.h"
#include "save/log_list.h"
#include "text/string_sprite.h"

namespace velm {

int32_t defaultTransMode = 0;
int32_t jpegRetry = 0;
int32_t ignoreLoadErrors = 0;
int32_t systemImageLoading = 0;
int32_t oleMemoryJpeg = 1;
std::array<std::string, kMaxPictureLoaders> PictureLoaderTable;
// FindPictureLoader clamps this to 0..kMaxPictureLoaders, so a count outside the range never
// indexes past the table.
int32_t pictureLoaderCount = 0;

namespace {

// Headers and palettes come on top of the pixel limit.
constexpr int64_t kMaxPictureFileBytes = kMaxImageBytes + (int64_t(1) << 20);

// The empty string for a missing file is what sends LoadSurfaceFromSpec on to the archives.
std::string FindRegularFile(const std::string& name) {
  return platform::FileExists(name) ? platform::FindPath(name) : std::string();
}

// With either flag set, a file that is not found ends the load with an empty surface instead of a
// message. The mask and filter checks do not ask this; their errors are raised in any case.
bool Quiet() { return jpegRetry || ignoreLoadErrors; }

// The name is put in as plain text in place of the first %s, not through printf, so a percent sign
// in a file name is not read as a format here.
std::string WithName(const char* format, const std::string& name) {
  std::string out(format);
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, name);
  return out;
}

[[noreturn]] void CannotOpen(const std::string& name) {
  ScriptError(SJ("ロードエラー"), WithName(SJ("ファイル%sを開けません。"), name).c_str());
}
[[noreturn]] void NotInArchive(const std::string& name) {
  ScriptError(SJ("エラー"), WithName(SJ("QXAアーカイブからファイル%sがみつかりません"), name).c_str());
}
[[noreturn]] void OleFailure() { ScriptError(SJ("エラー"), SJ("JPEGがロード出来ません。OLEが使えません")); }

std::string AsciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return s;
}

// The text after the last '.', lower-cased; empty without a '.'.
std::string Extension(const std::string& name) {
  // Only the last dot counts: "a.b.JPG" gives "jpg".
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : AsciiLower(name.substr(dot + 1));
}

// Takes the last three bytes whether or not a dot stands before them; a shorter name is used
// whole. "cg.BMP" gives "bmp".
std::string LastThreeLower(const std::string& name) {
  return AsciiLower(name.size() <= 3 ? name : name.substr(name.size() - 3));
}

void BlankImage(Surface& s) { s.CreateSurface(2, 2, 24); }

// Step 6: a file on disk (or an extracted copy), by its extension.
void LoadFromDisk(Surface& s, const std::string& path, const std::string& name) {
  // The extension comes from the path, which extraction may have rewritten, while the message
  // shows the name the script gave.
  const std::string ext = Extension(path);
  if (ext == "jpg" || ext == "jpeg") {
    LoadOlePicture(s, path);
  } else if (ext == "spb") {
    LoadSpbFile(s, path);
  } else if (ext == "bmp") {
    // The old DC goes before the pixels are replaced. The reader's result is not looked at here:
    // the HasImage check in LoadSurfaceFromSpec decides whether the load failed.
    s.FreeSurfaceDC();
    LoadDibFile(s.dib, path);
    s.dc = true;
  } else if (const std::string dll = FindPictureLoader(ext); !dll.empty()) {
    // Plug-ins come last, so one registered for jpg, jpeg, spb or bmp is not asked for a file on
    // disk.
    s.FreeSurfaceDC();
    LoadPictureFile(s.dib, path, dll);
    s.dc = true;
  } else if (!Quiet()) {
    CannotOpen(name);
  }
}

// Loaded goes on to the mask and the filters, Extract tries LoadThroughExtraction next, and Stop
// ends the load without a message.
enum class Search { Loaded, Extract, Stop };

// Step 7: not on disk, archives on.
Search LoadFromArchives(Surface& s, const std::string& name) {
  const std::string ext = LastThreeLower(name);
  ArcEntryInfo entry;
  const bool found = imageSources.findArchiveEntry(name, entry) >= 0;
  if (ext == "jpg") {
    if (found) {
      LoadArchivedPicture(s, entry);
      return Search::Loaded;
    }
    // For jpg the quiet check comes first, so with both flags set the surface stays empty.
    if (Quiet()) return Search::Stop;
    if (systemImageLoading) {
      BlankImage(s);
      return Search::Loaded;
    }
    NotInArchive(name);
  }
  if (ext == "bmp") {
    if (found) {
      LoadArchivedCompressedBmp(s, entry);
      return Search::Loaded;
    }
    // For bmp the blank image comes before the quiet check, so a missing system bmp still gives an
    // image under jpegmode.
    if (systemImageLoading) {
      BlankImage(s);
      return Search::Loaded;
    }
    if (Quiet()) return Search::Stop;
    NotInArchive(name);
  }
  // Names ending in jpg or bmp do not get this far: their branches return or raise the error. Any
  // other missing name may still come out through extraction.
  if (!found) return Search::Extract;
  const std::string dll = FindPictureLoader(ext);
  if (dll.empty()) {
    if (Quiet()) return Search::Stop;
    CannotOpen(name);
  }
  bool ok = false;
  // The member has to stay open during LoadSurfacePicture, which reads its bytes from the archive
  // input. A plug-in that cannot decode them gives Extract, not an error, so the temporary-file
  // route gets its turn.
  if (imageSources.openArchiveMember(entry)) {
    ok = LoadSurfacePicture(s, entry.packedLength, dll);
    imageSources.closeArchiveInput();
  }
  return ok ? Search::Loaded : Search::Extract;
}

// Step 8: archive plug-ins and the simple archive format, through a copy
// in the temporary folder. False when the load is to end at once.
bool LoadThroughExtraction(Surface& s, const std::string& name) {
  // A copy, because extractArchivedFile takes the string by reference and may change it; the
  // messages still need the original name.
  std::string path = name;
  if (imageSources.extractArchivedFile(path)) {
    LoadFromDisk(s, path, name);
    // The image is in memory: the copy goes at once.
    RemoveExtractedFile(path);
    return true;
  }
  if (systemImageLoading) {
    BlankImage(s);
    return true;
  }
  if (Quiet()) return false;
  CannotOpen(name);
}

// Step 9: the image and its mask side by side as one mask image.
void CombineMask(Surface& s, const std::string& maskFile) {
  // The result is built from one cell's width, so a strip of several cells would lose all but one.
  if (s.cellCount > 1) {
    ScriptError(SJ("エラー"), SJ("画像指定タグ:mファイル名のときは複数セル画像はサポートしていません。"));
  }
  const int32_t w = s.SurfaceCellWidth(), h = s.dib.height;
  // Doubled in 64 bits: a width of 1073741824 would give 2147483648, one more than int32_t holds,
  // and CreateSurface then gets 0 instead of a wrapped value.
  const int64_t both = 2 * int64_t(w);
  Surface scratch;
  scratch.CreateSurface(both > INT32_MAX ? 0 : int32_t(both), h, 24);
  scratch.BltIntoSurface(0, 0, w, h, s, 0, 0);
  Surface mask;
  // The mask is a complete load of its own, with the same search, messages and jpegmode retry.
  LoadImageToSurface(mask, maskFile);
  scratch.BltIntoSurface(w, 0, w, h, mask, 0, 0);
  // The picture is the source of the first copy, so it can be cleared only after the combined
  // pixels are finished in scratch.
  s.ResetSurface();
  s.dc = true;
  s.dib = std::move(scratch.dib);
  // This replaces the 3 that ParseImageSpec sets for the letter m; 1 is the mode the letter a
  // selects.
  s.transMode = 1;
}

// Step 12: brightness, then the colour factors, over the first cell's
// shown columns.
void ApplyFilters(Surface& s, const ImageSpecParts& parts) {
  if (!parts.brightness && !parts.rgb) return;
  // The loops below take three bytes per pixel and would run wrong over palette indices or other
  // depths.
  if (s.dib.paletteSize != 0 || s.dib.BitCount() != 24) {
    ScriptError(SJ("エラー"), SJ("フルカラー画像以外ではフィルタはかけられません"));
  }
  const int64_t columns = std::min<int64_t>(s.SurfaceCellWidth(), s.dib.width);
  // Factor 255 keeps a byte, 128 turns 200 into 100 (25600 / 255 rounded down), and 510 doubles it
  // up to the limit of 255. Factors are parsed without a sign, so only the upper end is limited;
  // 64 bits hold 255 times the largest factor.
  auto scale = [](uint8_t& byte, int64_t factor) { byte = uint8_t(std::min<int64_t>(255, byte * factor / 255)); };
  for (int32_t y = 0; y < s.dib.height; ++y) {
    uint8_t* p = s.dib.Row(y);
    // Each step rounds and limits on its own, so the order shows: 200 with brightness 510 becomes
    // 255, and a colour factor of 128 then gives 128. The other way round it would be 200.
    if (parts.brightness) {
      for (int64_t k = 0; k < 3 * columns; ++k) scale(p[k], parts.brightnessFactor);
    }
    if (parts.rgb) {
      // The bytes of a pixel lie in the order blue, green, red, the reverse of the order in the
      // image string.
      for (int64_t x = 0; x < columns; ++x) {
        scale(p[3 * x], parts.factorBlue);
        scale(p[3 * x + 1], parts.factorGreen);
        scale(p[3 * x + 2], parts.factorRed);
      }
    }
  }
}

void LoadStringImage(Surface& s, const ImageSpecParts& parts) {
  // Unused places hold -1. The parser insists on at least one colour, so count, which becomes the
  // number of cells, is not zero.
  int32_t colours[kMaxStringImageColours];
  std::fill(std::begin(colours), std::end(colours), -1);
  const int32_t count = int32_t(std::min<size_t>(parts.colours.size(), kMaxStringImageColours));
  std::copy_n(parts.colours.begin(), count, colours);
  // The variable is read at this moment and its text becomes pixels; changing the variable later
  // does not alter the picture.
  const std::string text =
      parts.textVariable >= 0 ? std::string(ReadStrVariable(parts.textVariable).view()) : parts.text;
  if (parts.sized) {
    // The advance is the character width plus the spacing, so 24 and 2 give 26. Spacing may be
    // negative, and the sum is taken in 64 bits because both numbers can be as large as int32_t
    // allows.
    const int32_t advance = int32_t(std::clamp<int64_t>(int64_t(parts.charWidth) + parts.spacing, INT32_MIN, INT32_MAX));
    RenderStringSpriteSized(s, colours, text, parts.charWidth, parts.charHeight, advance,
                            parts.glyphTypeGiven ? parts.glyphType : characterType);
  } else {
    RenderStringSprite(s, colours, text, characterType, 1);
  }
  s.premultiplied = 1;
  s.transMode = 1;
  // One cell for each colour. The still interval and loop mode 3 keep the cells from changing with
  // time.
  s.cellCount = count;
  s.cell = 0;
  s.cellInterval = kStillInterval;
  s.loopMode = 3;
  s.lastFrameTime = platform::TimeGetTime();
}

// True means only that the member could be opened; out holds the bytes really read, which may be
// fewer than length or none. The length is checked before the buffer is made, so a damaged entry
// cannot ask for more than the file limit.
bool ReadMember(const ArcEntryInfo& entry, int64_t length, std::vector<uint8_t>& out) {
  out.clear();
  if (length < 0 || length > kMaxPictureFileBytes) return false;
  if (!imageSources.openArchiveMember(entry)) return false;
  out.resize(size_t(length));
  const int64_t got = length ? imageSources.readArchiveInput(out.data(), length) : 0;
  imageSources.closeArchiveInput();
  out.resize(size_t(std::clamp<int64_t>(got, 0, length)));
  return true;
}

// A plug-in's header, palette and rows as one BMP file image, so that the
// BMP reader checks them like any outside data.
bool DibFromPluginPicture(Dib& dib, const PluginPicture& picture) {
  dib.Free();
  if (picture.info.size() < kBmpInfoHeaderBytes) return false;
  const uint8_t* h = picture.info.data();
  // The depth is at offset 14 and the number of used colours at offset 32 of the info header, both
  // little-endian. They are put together byte by byte, so the block needs no alignment.
  const int32_t depth = h[14] | h[15] << 8;
  const uint32_t clrUsed = uint32_t(h[32]) | uint32_t(h[33]) << 8 | uint32_t(h[34]) << 16 | uint32_t(h[35]) << 24;
  // A colour count of 0 stands for the full palette of the depth.
  const uint64_t entries = clrUsed ? clrUsed : uint64_t(PaletteSizeFor(depth));
  // Keeps the palette to 262144 bytes, whatever count the plug-in's header claims.
  if (entries > 65536) return false;
  std::vector<uint8_t> file(kBmpFileHeaderBytes, 0);
  file[0] = 'B';
  file[1] = 'M';
  file.insert(file.end(), picture.info.begin(), picture.info.begin() + kBmpInfoHeaderBytes);
  // The header is 40 bytes whatever it says; missing palette entries are black.
  file[14] = 40;
  file[15] = file[16] = file[17] = 0;
  // Copies no more than was supplied or declared. With 256 entries declared and 400 palette bytes
  // present, 400 are copied and the resize below fills up to 1024, so that the rows start right
  // behind a full palette.
  const size_t have = std::min<size_t>(picture.info.size() - kBmpInfoHeaderBytes, 4 * size_t(entries));
  file.insert(file.end(), picture.info.begin() + kBmpInfoHeaderBytes,
              picture.info.begin() + kBmpInfoHeaderBytes + have);
  file.resize(kBmpFileHeaderBytes + kBmpInfoHeaderBytes + 4 * size_t(entries), 0);
  file.insert(file.end(), picture.bits.begin(), picture.bits.end());
  return LoadDibMemory(dib, file.data(), file.size());
}

}  // namespace

ImageSourceHooks DefaultImageSources() {
  // The functions are matched by position, so this order has to follow the fields of
  // ImageSourceHooks.
  return ImageSourceHooks{FindRegularFile,    FindArchiveEntry,    OpenArchiveMember,
                          CloseArchiveInput,  ReadArchiveInput,    LzssDecodeToMemory,
                          DecodeSpbStream,    DecodeSpbFile,       ExtractArchivedFile};
}
ImageSourceHooks imageSources = DefaultImageSources();

// The part after the first bar must equal ext exactly: for "png", the entry "my.dll|png" gives
// "my.dll". Case matters, and the loaders here pass ext in lower case. An entry without a bar is
// passed over, and of two entries for one extension the earlier wins.
std::string FindPictureLoader(const std::string& ext) {
  const int32_t count = std::clamp(pictureLoaderCount, 0, kMaxPictureLoaders);
  for (int32_t i = 0; i < count; ++i) {
    const std::string& entry = PictureLoaderTable[size_t(i)];
    const size_t bar = entry.find('|');
    if (bar != std::string::npos && entry.compare(bar + 1, std::string::npos, ext) == 0) return entry.substr(0, bar);
  }
  return {};
}

// The bytes decide the format, not the file name, so a GIF called "a.jpg" loads as a GIF. The
// result is emptied first, so unrecognised data leaves no old picture in it.
bool DecodeOlePicture(const uint8_t* data, size_t size, Dib& out) {
  out.Free();
  platform::PictureBits picture;
  switch (platform::SniffPicture(data, size)) {
    case platform::PictureFormat::Bmp: {
      Dib raw;
      if (!LoadDibMemory(raw, data, size)) return false;
      // 24-bit rows are already what the picture becomes: no second copy.
      if (raw.BitCount() == 24) return out.CreateDibFromRows(raw.width, raw.height, 24, std::move(raw.bits));
      return ConvertDibTo24(raw, out);
    }
    case platform::PictureFormat::Jpeg:
      if (!platform::DecodeJpeg(data, size, kMaxImageBytes, picture)) return false;
      break;
    case platform::PictureFormat::Gif:
      if (!platform::DecodeGif(data, size, kMaxImageBytes, picture)) return false;
      break;
    default:
      return false;
  }
  return DibFromBgrRows(out, picture.width, picture.height, std::move(picture.bits));
}

namespace {

// The length is checked before reading, so an oversized file is refused without being brought into
// memory.
bool ReadOlePicture(const std::string& path, Dib& picture) {
  const int64_t length = platform::FileLength(path);
  std::string bytes;
  if (length < 0 || length > kMaxPictureFileBytes || !platform::ReadFileBinary(path, bytes)) return false;
  return DecodeOlePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture);
}

// Called only after a decode has succeeded, so until then the surface keeps what it had.
void TakePicture(Surface& surface, Dib&& picture) {
  surface.FreeSurfaceDC();
  surface.dc = true;
  surface.dib = std::move(picture);
}

}  // namespace

void LoadOlePicture(Surface& surface, const std::string& path) {
  Dib picture;
  if (!ReadOlePicture(path, picture)) OleFailure();
  TakePicture(surface, std::move(picture));
}

// The first attempt decodes from memory. If the read or the decode fails, the same member is
// opened again and goes through a temporary file, which is then the route for later archived
// pictures too.
void LoadArchivedPicture(Surface& surface, const ArcEntryInfo& entry) {
  if (oleMemoryJpeg) {
    std::vector<uint8_t> bytes;
    Dib picture;
    if (ReadMember(entry, entry.length, bytes) && DecodeOlePicture(bytes.data(), bytes.size(), picture)) {
      TakePicture(surface, std::move(picture));
      return;
    }
    oleMemoryJpeg = 0;
  }
  // Through a file for the rest of the process.
  const std::string path = tempFolder + "dm.jpg";
  std::vector<uint8_t> bytes;
  // If the member does not open, bytes stays empty; success is judged by decoding the written
  // copy.
  ReadMember(entry, entry.packedLength, bytes);
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  Dib picture;
  const bool ok = ReadOlePicture(path, picture);
  // The copy goes before any message, so that no error leaves it behind.
  std::remove(path.c_str());
  if (!ok) OleFailure();
  TakePicture(surface, std::move(picture));
}

// The entry's kind picks the decoder: 1 is an spb stream, 0 is stored uncompressed and is an
// error, and other kinds go through LZSS. A decode that fails sets no error here;
// LoadSurfaceFromSpec notices the missing image.
void LoadArchivedCompressedBmp(Surface& surface, const ArcEntryInfo& entry) {
  if (!imageSources.openArchiveMember(entry)) return;
  if (entry.kind == 1) {
    surface.FreeSurfaceDC();
    DecodedPicture picture;
    const bool ok = imageSources.decodeSpbStream(picture, entry.packedLength);
    imageSources.closeArchiveInput();
    if (ok) DibFromBgrRows(surface.dib, picture.width, picture.height, std::move(picture.bits));
    surface.dc = true;
    return;
  }
  if (entry.kind == 0) {
    // ScriptError does not return, so the archive input has to be closed before it.
    imageSources.closeArchiveInput();
    ScriptError(SJ("エラー"), SJ("BMPが圧縮されていません"));
  }
  // Tested before the buffer is allocated; a length out of range leaves the surface without an
  // image.
  if (entry.length < 0 || entry.length > kMaxPictureFileBytes) {
    imageSources.closeArchiveInput();
    surface.FreeSurfaceDC();
    surface.dc = true;
    return;
  }
  // The decoder may run up to 20 bytes past the length.
  std::vector<uint8_t> buffer(size_t(entry.length) + 20, 0);
  imageSources.lzssDecodeToMemory(buffer.data(), entry.packedLength, int64_t(buffer.size()));
  imageSources.closeArchiveInput();
  surface.FreeSurfaceDC();
  // Only the real length is parsed, not the slack: an entry of 100 bytes has a buffer of 120, and
  // the reader sees 100.
  LoadDibMemory(surface.dib, buffer.data(), size_t(entry.length));
  surface.dc = true;
}

// True needs both the decode and the conversion to succeed. LoadFromDisk ignores the result and
// relies on the later HasImage check.
bool LoadSpbFile(Surface& surface, const std::string& path) {
  surface.FreeSurfaceDC();
  DecodedPicture picture;
  bool ok = imageSources.decodeSpbFile(picture, path);
  if (ok) ok = DibFromBgrRows(surface.dib, picture.width, picture.height, std::move(picture.bits));
  surface.dc = true;
  return ok;
}

// The null block of length 0 selects file mode, in which the plug-in is given the path.
bool LoadPictureFile(Dib& dib, const std::string& path, const std::string& dll) {
  dib.Free();
  PluginPicture picture;
  if (!CallPictureLoader(dll, path, nullptr, 0, picture)) return false;
  return DibFromPluginPicture(dib, picture);
}

// Needs an archive member that is already open and leaves closing it to the caller. A short read
// shrinks the block, so the plug-in gets only bytes that were read.
bool LoadPictureMemory(Dib& dib, int64_t length, const std::string& dll) {
  dib.Free();
  if (length < 0 || length > kMaxPictureFileBytes) return false;
  std::vector<uint8_t> block(size_t(length), 0);
  const int64_t got = length ? imageSources.readArchiveInput(block.data(), length) : 0;
  block.resize(size_t(std::clamp<int64_t>(got, 0, length)));
  // An empty member is still memory mode: a null block would ask for a file.
  static const uint8_t kNoBytes = 0;
  PluginPicture picture;
  // data() of an empty vector may be null, hence the stand-by byte; the size passed is still 0.
  if (!CallPictureLoader(dll, std::string(), block.empty() ? &kNoBytes : block.data(), block.size(), picture)) {
    return false;
  }
  return DibFromPluginPicture(dib, picture);
}

// A false result sends LoadFromArchives on to extraction; dc is set either way.
bool LoadSurfacePicture(Surface& surface, int64_t length, const std::string& dll) {
  surface.FreeSurfaceDC();
  const bool ok = LoadPictureMemory(surface.dib, length, dll);
  surface.dc = true;
  return ok;
}

void LoadSurfaceFromSpec(Surface& s, const std::string& specIn) {
  std::string spec = specIn;
  // Cut before the comparison, because the surface keeps the cut string; a longer one would
  // otherwise never match its own earlier load.
  TruncateSjis(spec, kSurfaceNameLimit);
  // 1. The same image string again keeps the image.
  if (!s.name.empty() && s.name == spec) {
    // Only the cell goes back to the first; the string is not parsed again and nothing is loaded.
    s.cell = 0;
    return;
  }
  // 2.
  s.ResetSurface();
  s.name = spec;
  // Set before parsing, so that a tag letter can replace it and a string without one keeps it.
  s.transMode = defaultTransMode;
  // 3.-4.
  ImageSpecParts parts;
  ParseImageSpec(spec, parts);
  if (parts.kind == ImageSpecParts::Kind::Placeholder) {
    // A placeholder is one pixel in mode 0, whatever the default mode is, and needs no file.
    s.CreateSurface(1, 1, 24);
    s.transMode = 0;
    return;
  }
  if (parts.tagPart) s.lastFrameTime = platform::TimeGetTime();
  if (parts.transMode >= 0) s.transMode = parts.transMode;
  if (parts.keyColour) {
    s.keyRed = parts.keyRed;
    s.keyGreen = parts.keyGreen;
    s.keyBlue = parts.keyBlue;
  }
  if (parts.keyIndexGiven) s.keyIndex = parts.keyIndex;
  if (parts.cells) {
    s.cellCount = parts.cellCount;
    s.cellInterval = parts.cellInterval;
    s.cellIntervals = parts.cellIntervals;
    s.loopMode = parts.loopMode;
  }
  if (parts.kind == ImageSpecParts::Kind::String) {
    // A string image is finished here; the file log, the search, the mask and the filters below
    // belong to files.
    LoadStringImage(s, parts);
    return;
  }
  // The bare name without filter and tag. It is logged before the search, so a file that turns out
  // to be missing is logged too.
  const std::string& name = parts.fileName;
  // 5.
  if (LogFlags.fileLog) FileLogList.Add(name);
  // 6.-8.
  if (const std::string path = imageSources.findFile(name); !path.empty()) {
    // A file on disk wins over an archive member of the same name.
    LoadFromDisk(s, path, name);
  } else {
    // With archives off the search goes straight to extraction, which can still find the file
    // through an archive plug-in.
    Search next = archivesEnabled ? LoadFromArchives(s, name) : Search::Extract;
    if (next == Search::Extract && !LoadThroughExtraction(s, name)) return;
    if (next == Search::Stop) return;
  }
  // 9.
  if (parts.mask && s.HasImage()) CombineMask(s, parts.maskFile);
  // 10.
  if (!Quiet() && !s.HasImage()) ScriptError(SJ("エラー"), SJ("ロード失敗!"));
  // 12.
  if (s.HasImage()) ApplyFilters(s, parts);
}

// Without jpegmode this is a single load. With it, a first load that gives no image is quiet, and
// "face.bmp" is tried once more as "face.jpg".
void LoadImageToSurface(Surface& surface, const std::string& spec) {
  LoadSurfaceFromSpec(surface, spec);
  if (!jpegRetry || surface.HasImage()) return;
  std::string changed = spec;
  const size_t dot = changed.rfind('.');
  // Only the lower-case ending "bmp" is changed. Filter and tag stand before the file name, so
  // they pass into the second load unaltered.
  if (dot != std::string::npos && changed.compare(dot + 1, std::string::npos, "bmp") == 0) {
    changed.replace(dot + 1, 3, "jpg");
  }
  LoadSurfaceFromSpec(surface, changed);
  // jpegmode silences the missing-file messages of both loads, so the final failure is reported
  // here, also when ignoreLoadErrors is set.
  if (!surface.HasImage()) ScriptError(SJ("ロードエラー(JPEGMODE)"), changed.c_str());
}

}  // namespace velm
