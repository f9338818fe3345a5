// Tools for the game's authors rather than the player: images with a
// transparency mask from a black and a white rendering, a histogram of the
// differences between neighbouring pixel values, a picture pasted into the
// background, and a panorama-like distortion of the screen. What they write
// stays inside the game folder; they never change the current directory.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/surface.h"

namespace velm {

// `bw2a` (whiteFill 0): name_b.bmp and name_w.bmp to out/name.bmp, the
// picture at the left and its mask at the right, transparent side columns
// and top rows trimmed. `bw2a2` (whiteFill 1): white stands in for
// name_w.bmp. Nothing is written when an input is missing, unreadable or of
// another size than the other.
void ComposeAlphaFromPair(const std::string& name, int32_t whiteFill);
// `bw2a3`: b/name and w/name to out/name, untrimmed.
void ComposeAlphaFromFolders(const std::string& name);
// `grptest`: shows the image and writes the histogram of its channel
// differences to "out.txt".
void ImageDeltaHistogram(const std::string& spec);
// `convgif`: the picture (JPEG, GIF, BMP) pasted into the background at
// (0, 0); the background keeps its name, nothing is composed.
void ConvertGifToBackground(const std::string& path);
// `panoramatest`: the composed screen, its edge columns magnified
// vertically, shown in the window; the back buffer stays as it was.
void PanoramaTest();

// The mask value of one pixel from its black and white renderings (B, G, R):
// 0 (opaque) where they agree, else the mean lightening, never below 0.
uint8_t MaskFromPair(const uint8_t black[3], const uint8_t white[3]);
// Rows cut at the top and at the bottom of column x of a screen `width`
// wide by the panorama.
int32_t PanoramaCut(int32_t x, int32_t width);
// `src` (srcRows pixels of B, G, R) stretched over `dst` (dstRows pixels) as
// a halftone stretch does: each destination pixel is the mean of the source
// pixels it covers, weighted by how much of each it covers.
void StretchColumnHalftone(const uint8_t* src, int32_t srcRows, uint8_t* dst, int32_t dstRows);

// A tool's BMP under a name the script gave; false when the name leaves the
// game folder (noted in the debug trace) or the file cannot be written.
bool SaveToolBmp(const Dib& dib, std::string_view name);

}  // namespace velm
