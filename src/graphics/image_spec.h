// The image string (ImageSpec): an optional colour filter `<...>`, an optional
// tag part `:letter[/cells];`, then the file name. `*n` is a layer
// placeholder and `:s` a string image.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace velm {

// An image string holds at most this many bytes (a surface's name field).
constexpr size_t kSurfaceNameLimit = 511;
// File names and string-image texts hold at most 255 bytes.
constexpr size_t kImageNameLimit = 255;
// `loopMode` 3 stands still.
constexpr int32_t kStillInterval = 16777215;

struct ImageSpecParts {
  enum class Kind { File, Placeholder, String };
  Kind kind = Kind::File;

  bool brightness = false;
  int32_t brightnessFactor = 0;
  bool rgb = false;
  int32_t factorRed = 0, factorGreen = 0, factorBlue = 0;

  // A tag part was read (`lastFrameTime` := now).
  bool tagPart = false;
  // -1: none given (the default mode applies).
  int32_t transMode = -1;
  bool keyColour = false;  // `#rrggbb`
  int32_t keyRed = 0, keyGreen = 0, keyBlue = 0;
  bool keyIndexGiven = false;  // `!n`
  int32_t keyIndex = 0;
  bool mask = false;  // `m<file>`
  std::string maskFile;
  bool cells = false;
  int32_t cellCount = 1;
  int32_t cellInterval = 0;
  std::vector<int32_t> cellIntervals;
  int32_t loopMode = 0;

  std::string fileName;

  // `:s`: sizes, colours and the text (or string variable n).
  bool sized = false;
  int32_t charWidth = 0, charHeight = 0, spacing = 0;
  bool glyphTypeGiven = false;
  int32_t glyphType = 0;
  std::vector<int32_t> colours;
  int32_t textVariable = -1;
  std::string text;
};

// Every malformed form is a fatal tag error.
void ParseImageSpec(const std::string& spec, ImageSpecParts& out);

}  // namespace velm
