/* A picture plug-in for an invented text format, read from a file (flag 0)
 * or from memory (flag 1):
 *   "TPIC w h b g r"  a 24-bit picture whose pixel (x, y), y from the top,
 *                     is blue b + x, green g + y, red r;
 *   "TPAL w h"        an 8-bit picture with two palette entries (red,
 *                     blue), pixel (x, y) taking entry x & 1;
 *   "TZERO"           success with a picture 0 pixels wide;
 *   "TSHORT"          success with 16 bytes of 0xAB for rows of 64 x 64;
 *   anything else     an error. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plugin_records.h"

PictureRecord picture_record;

static void Put32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

static uint8_t* Header(int32_t w, int32_t h, int bitCount, uint32_t colours) {
  uint8_t* info = calloc(1, 40 + 4 * colours);
  Put32(info, 40);
  Put32(info + 4, (uint32_t)w);
  Put32(info + 8, (uint32_t)h);
  info[12] = 1;
  info[14] = (uint8_t)bitCount;
  Put32(info + 32, colours);
  return info;
}

static int32_t Decode(const char* text, void** infoOut, void** bitsOut) {
  int w = 0, h = 0, b = 0, g = 0, r = 0;
  if (sscanf(text, "TPIC %d %d %d %d %d", &w, &h, &b, &g, &r) == 5 && w > 0 && h > 0) {
    const size_t stride = ((size_t)w * 3 + 3) / 4 * 4;
    uint8_t* bits = calloc(stride, (size_t)h);
    for (int y = 0; y < h; ++y) {
      uint8_t* row = bits + (size_t)(h - 1 - y) * stride;
      for (int x = 0; x < w; ++x) {
        row[3 * x] = (uint8_t)(b + x);
        row[3 * x + 1] = (uint8_t)(g + y);
        row[3 * x + 2] = (uint8_t)r;
      }
    }
    *infoOut = Header(w, h, 24, 0);
    *bitsOut = bits;
    return 0;
  }
  if (sscanf(text, "TPAL %d %d", &w, &h) == 2 && w > 0 && h > 0) {
    const size_t stride = ((size_t)w + 3) / 4 * 4;
    uint8_t* bits = calloc(stride, (size_t)h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) bits[(size_t)y * stride + (size_t)x] = (uint8_t)(x & 1);
    }
    uint8_t* info = Header(w, h, 8, 2);
    info[40 + 2] = 255; /* entry 0: red */
    info[44 + 0] = 255; /* entry 1: blue */
    *infoOut = info;
    *bitsOut = bits;
    return 0;
  }
  if (strncmp(text, "TZERO", 5) == 0) {
    *infoOut = Header(0, 4, 24, 0);
    *bitsOut = calloc(1, 16);
    return 0;
  }
  if (strncmp(text, "TSHORT", 6) == 0) {
    *infoOut = Header(64, 64, 24, 0);
    *bitsOut = memset(malloc(16), 0xAB, 16);
    return 0;
  }
  return 1;
}

int32_t GetPicture(const char* buffer, int32_t length, int32_t flag, void** info, void** bits, void* progress,
                   int32_t userData) {
  PictureRecord* rec = &picture_record;
  ++rec->calls;
  if (flag == 1) ++rec->memoryCalls;
  rec->lastFlag = flag;
  rec->lastLength = length;
  rec->progressWasNull = progress == NULL;
  rec->userData = userData;
  char text[128] = "";
  if (flag == 0) {
    FILE* f = fopen(buffer, "rb");
    if (!f) return 1;
    const size_t got = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[got] = '\0';
  } else {
    const size_t n = length < 0 ? 0 : (size_t)length < sizeof text - 1 ? (size_t)length : sizeof text - 1;
    memcpy(text, buffer, n);
    text[n] = '\0';
  }
  return Decode(text, info, bits);
}
