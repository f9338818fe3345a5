// Image loading: one image string to one surface, looked for on disk,
// then in the archives, then through extraction; BMP, JPEG, GIF, spb and
// picture plug-ins; masks, filters and every message of the path.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "archive/archive.h"
#include "graphics/surface.h"

namespace velm {

// Transparency mode of images without a tag letter (`transmode`); 0 each run.
extern int32_t defaultTransMode;
extern int32_t jpegRetry;           // jpegmode
extern int32_t ignoreLoadErrors;    // noloaderror
// Set while the run and reset load the built-in cursors: a missing file
// becomes a blank 2x2 image.
extern int32_t systemImageLoading;
// Archived JPEGs are decoded from memory until that fails once.
extern int32_t oleMemoryJpeg;

// Picture plug-ins registered by `spi` as "dll|ext", at most 50; emptied at
// every run.
constexpr int32_t kMaxPictureLoaders = 50;
extern std::array<std::string, kMaxPictureLoaders> PictureLoaderTable;
extern int32_t pictureLoaderCount;
// The DLL of the first entry whose extension equals `ext`; empty when none.
std::string FindPictureLoader(const std::string& ext);

// Where the loader looks for files and archive members. Tests replace the
// entries to record and steer the search.
struct ImageSourceHooks {
  // The path of an existing regular file of that name, else empty.
  std::string (*findFile)(const std::string& name);
  int64_t (*findArchiveEntry)(const std::string& name, ArcEntryInfo& out);
  bool (*openArchiveMember)(const ArcEntryInfo& entry);
  void (*closeArchiveInput)();
  int64_t (*readArchiveInput)(uint8_t* buffer, int64_t count);
  void (*lzssDecodeToMemory)(uint8_t* buffer, int64_t packedLength, int64_t capacity);
  bool (*decodeSpbStream)(DecodedPicture& out, int64_t packedLength);
  bool (*decodeSpbFile)(DecodedPicture& out, const std::string& path);
  bool (*extractArchivedFile)(std::string& name);
};
extern ImageSourceHooks imageSources;
// The real file layer and archive readers.
ImageSourceHooks DefaultImageSources();

// The whole load; failures are fatal unless loading is quiet, and then the
// surface may stay empty.
void LoadSurfaceFromSpec(Surface& surface, const std::string& spec);
// What every command calls: LoadSurfaceFromSpec, then the `jpegmode` retry
// with the extension bmp changed to jpg.
void LoadImageToSurface(Surface& surface, const std::string& spec);

// A JPEG, GIF or BMP file, decoded by its content into a 24-bit image; a
// file that cannot be read or decoded is fatal, also when quiet.
void LoadOlePicture(Surface& surface, const std::string& path);
// The same decoder from memory; false when the bytes are no such picture.
bool DecodeOlePicture(const uint8_t* data, size_t size, Dib& out);
void LoadArchivedPicture(Surface& surface, const ArcEntryInfo& entry);
void LoadArchivedCompressedBmp(Surface& surface, const ArcEntryInfo& entry);
bool LoadSpbFile(Surface& surface, const std::string& path);
bool LoadPictureFile(Dib& dib, const std::string& path, const std::string& dll);
// From the open archive member: `length` bytes handed to the plug-in.
bool LoadPictureMemory(Dib& dib, int64_t length, const std::string& dll);
bool LoadSurfacePicture(Surface& surface, int64_t length, const std::string& dll);

}  // namespace velm
