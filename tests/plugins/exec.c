/* An exec_dll plug-in that calls the program's exports on request and
 * reports what they gave through retString (and retValue). The parameters
 * are a mode and its numbers; a leading '!' makes the call ask for a
 * repaint (result 1). Pixels are reported as RRGGBB, rows from the top. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velm/plugin.h"

/* Writes through whatever `retString` is in scope, so it works only in functions with a parameter
   of that name. snprintf cuts the text at 255 characters and a NUL. */
#define OUT(...) snprintf(retString, 256, __VA_ARGS__)

/* A 32-bit context is read from the top row down, with the top byte masked off. Any other depth is
   read as 24-bit: bottom row first, bytes in the order blue, green, red. With height 240, y = 0
   lies in stored row 239. */
static uint32_t PixelOf(const VelmDeviceContext* dc, int32_t x, int32_t y) {
  if (dc->bitCount == 32) return ((const uint32_t*)(dc->bits + (size_t)y * (size_t)dc->stride))[x] & 0xFFFFFF;
  const uint8_t* p = dc->bits + (size_t)(dc->height - 1 - y) * (size_t)dc->stride + 3 * (size_t)x;
  return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

/* Knows only the 24-bit layout and checks no bounds, so the caller must pass a pixel inside the
   context. */
static void SetPixel24(VelmDC dc, int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
  uint8_t* p = dc->bits + (size_t)(dc->height - 1 - y) * (size_t)dc->stride + 3 * (size_t)x;
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

/* BltSpriteTo (n >= 0) or BltBGTo (n < 0) into a context over our own
 * memory, with guard bytes behind it that must stay as they were. */
static void BlitIntoOwnMemory(int32_t n, int32_t w, int32_t h, int32_t bpp, int32_t* retValue, char* retString) {
  /* Rows of 24 bits are padded to a multiple of four bytes: w = 5 needs 15, and (15 + 3) / 4 * 4
     gives 16. */
  const int32_t stride = bpp == 24 ? (w * 3 + 3) / 4 * 4 : w * 4;
  const size_t size = (size_t)stride * (size_t)h, guard = 16;
  uint8_t* memory = malloc(size + guard);
  /* Pixels the blit leaves alone read back as eeeeee, and a write past the last row shows as a
     changed guard byte. */
  memset(memory, 0xEE, size + guard);
  VelmDeviceContext dc = {w, h, bpp, stride, memory};
  const int32_t ok = n >= 0 ? BltSpriteTo(&dc, n) : BltBGTo(&dc);
  int guardKept = 1;
  for (size_t i = 0; i < guard; ++i) guardKept &= memory[size + i] == 0xEE;
  /* The corners are reported top left, top right, bottom left, bottom right, so w and h must be at
     least 1. */
  OUT("%d %06x %06x %06x %06x %d", ok, PixelOf(&dc, 0, 0), PixelOf(&dc, w - 1, 0), PixelOf(&dc, 0, h - 1),
      PixelOf(&dc, w - 1, h - 1), guardKept);
  *retValue = ok;
  free(memory);
}

/* Every export given numbers outside its tables and null pointers. */
static void Misuse(char* retString) {
  int32_t w = 0, h = 0, c = 0;
  const int32_t a = GetSpriteData(-1, &w, &h, &c), b = GetSpriteData(1000, &w, &h, &c);
  RenderSprite(-1, 0, 0, 0, 255);
  RenderSprite(1000, 0, 0, 0, 255);
  DrawSP(-1, 0, 255, 0, 0);
  DrawSP(1000, 0, 255, 0, 0);
  DrawSP2(-1, 0, 255, 10, 10, 100, 100, 0);
  DrawSP2(1000, 0, 255, 10, 10, 100, 100, 0);
  VelmDeviceContext empty = {0, 0, 24, 0, NULL};
  const int32_t d = BltSpriteTo(NULL, 0), e = BltSpriteTo(&empty, 0), f = BltBGTo(NULL), g = BltBGTo(&empty);
  uint8_t one[4];
  /* One 24-bit pixel takes 3 bytes, padded to 4. The context itself is valid, which leaves the
     sprite number as the only bad argument. */
  VelmDeviceContext tiny = {1, 1, 24, 4, one};
  const int32_t i = BltSpriteTo(&tiny, -1), j = BltSpriteTo(&tiny, 1000);
  AllocDIB(NULL, "x.bmp");
  /* The values 1, 2, 3 are markers: the report shows whether the calls below changed them. */
  PluginDib dib = {1, 2, 3, NULL};
  AllocDIB(&dib, NULL);
  FreeDIB(NULL);
  FreeDIB(&dib);
  const int32_t k = QXAGetFile(NULL, NULL, NULL, NULL), l = QXAGetFile("none.bmp", NULL, NULL, NULL);
  VelmGetFontType(NULL, NULL);
  VelmGetWindowSize(NULL, NULL);
  snprintf(retString, 256, "%d %d %d %d %d %d %d %d %d %d dib %d %d %d %p", a, b, d, e, f, g, i, j, k, l, dib.width,
           dib.height, dib.paletteSize, (void*)dib.bits);
}

int32_t VelmPlugInMain(void* instance, VelmWindow window, const char* params, int32_t* retValue, char* retString) {
  /* The mark is skipped before the mode is read, so "!bg" runs as "bg" and differs only in the
     result. */
  const int32_t repaint = params[0] == '!';
  if (repaint) ++params;
  char mode[16] = "";
  int used = 0;
  /* %n stores how much was consumed, including the blanks after the mode: "alloc a.bmp" gives used
     = 6 and leaves "a.bmp" as the rest. With empty parameters the scan stops early, so used stays
     0 and the mode stays empty. */
  sscanf(params, "%15s %n", mode, &used);
  const char* rest = params + used;
  int32_t v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  /* Numbers not given stay 0. Modes that take a file name use `rest` and ignore v. */
  sscanf(rest, "%d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);

  if (strcmp(mode, "size") == 0) {
    int32_t w = -1, h = -1;
    const int32_t ret = VelmGetWindowSize(&w, &h);
    OUT("%d %d %d %d", w, h, ret, VelmGetWindow() == window);
    *retValue = (int32_t)window;
  } else if (strcmp(mode, "dc") == 0) {
    VelmDC d = VelmGetDestDC(), s = VelmGetSrcDC();
    OUT("%d %d %d %d %d %d %d %d %d", d->width, d->height, d->bitCount, d->stride, s->width, s->height, s->bitCount,
        s->stride, d->bits != s->bits);
    /* Leaves 030201 at (1, 2) of one context and 060504 at (3, 4) of the other, since the
       arguments run blue, green, red. */
    if (d->bits) SetPixel24(d, 1, 2, 1, 2, 3);
    if (s->bits) SetPixel24(s, 3, 4, 4, 5, 6);
  } else if (strcmp(mode, "sprite") == 0) {
    /* Starting at -7 shows which outputs the call wrote; the second call below passes no outputs. */
    int32_t w = -7, h = -7, c = -7;
    const int32_t ret = GetSpriteData(v[0], &w, &h, &c);
    OUT("%d %d %d %d %d", ret, w, h, c, GetSpriteData(v[0], NULL, NULL, NULL));
  } else if (strcmp(mode, "render") == 0) {
    RenderSprite(v[0], v[1], v[2], v[3], v[4]);
  } else if (strcmp(mode, "drawsp") == 0) {
    DrawSP(v[0], v[1], v[2], v[3], v[4]);
  } else if (strcmp(mode, "drawsp2") == 0) {
    DrawSP2(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  } else if (strcmp(mode, "bg") == 0) {
    DrawBG();
  } else if (strcmp(mode, "bg2") == 0) {
    DrawBG2(v[0], v[1], v[2], v[3], v[4]);
  } else if (strcmp(mode, "clear") == 0) {
    DrawClear();
  } else if (strcmp(mode, "fill") == 0) {
    DrawFill(v[0], v[1], v[2]);
  } else if (strcmp(mode, "blt") == 0) {
    BlitIntoOwnMemory(v[0], v[1], v[2], v[3], retValue, retString);
  } else if (strcmp(mode, "bltbg") == 0) {
    /* The -1 selects BltBGTo; without a sprite number, width, height and depth move down to v[0]
       to v[2]. */
    BlitIntoOwnMemory(-1, v[0], v[1], v[2], retValue, retString);
  } else if (strcmp(mode, "alloc") == 0) {
    PluginDib dib = {-1, -1, -1, NULL};
    AllocDIB(&dib, rest);
    const uint8_t* b = dib.bits;
    if (b) {
      OUT("%d %d %d %02x%02x%02x", dib.width, dib.height, dib.paletteSize, b[2], b[1], b[0]);
    } else {
      OUT("%d %d %d null", dib.width, dib.height, dib.paletteSize);
    }
    /* Must come before retValue is set, which reports whether the bits pointer is null after the
       release. */
    FreeDIB(&dib);
    *retValue = dib.bits == NULL;
  } else if (strcmp(mode, "qxa") == 0) {
    char path[256] = "unset";
    int32_t offset = -1, length = -1;
    const int32_t ret = QXAGetFile(rest, path, &offset, &length);
    OUT("%d %d %d|%.200s", ret, offset, length, path);
    *retValue = ret;
  } else if (strcmp(mode, "font") == 0) {
    char face[256] = "unset";
    int32_t index = -5;
    VelmGetFontType(face, &index);
    OUT("%d %zu|%.240s", index, strlen(face), face);
  } else if (strcmp(mode, "events") == 0) {
    int32_t calls = 0, quit = 0;
    /* Stops at the first nonzero answer, or after v[0] calls; zero or less makes none. */
    while (calls < v[0] && !quit) {
      ++calls;
      quit = VelmDoEvents();
    }
    OUT("%d %d", calls, quit);
  } else if (strcmp(mode, "refresh") == 0) {
    VelmRefreshWindow();
  } else if (strcmp(mode, "full") == 0) {
    /* Fills the whole buffer and leaves no NUL, so the reader has to stop at 256 by itself. */
    memset(retString, 'q', 256);
  } else if (strcmp(mode, "misuse") == 0) {
    Misuse(retString);
  } else {
    OUT("unknown mode %s", mode);
  }
  return repaint ? 1 : 0;
}
