/* An effect plug-in: fills the rectangle of BackBuffer with the colour its
 * parameters name ("r,g,b"), and three times fills it on the window (or,
 * with ",refresh" after the colour, has BackBuffer shown) and lets the
 * program pump messages; records what it was given. */
#include <stdio.h>
#include <string.h>

#include "plugin_records.h"

EffectRecord effect_record;

/* Trusts the rectangle: the program keeps it inside the screen. */
static void FillRect(VelmDC dc, const VelmRect* r, int red, int green, int blue) {
  if (!dc || !dc->bits) return;
  for (int32_t y = r->top; y <= r->bottom; ++y) {
    for (int32_t x = r->left; x <= r->right; ++x) {
      if (dc->bitCount == 32) {
        uint32_t* p = (uint32_t*)(dc->bits + (size_t)y * (size_t)dc->stride) + x;
        *p = (uint32_t)red << 16 | (uint32_t)green << 8 | (uint32_t)blue;
      } else {
        uint8_t* p = dc->bits + (size_t)(dc->height - 1 - y) * (size_t)dc->stride + 3 * (size_t)x;
        p[0] = (uint8_t)blue;
        p[1] = (uint8_t)green;
        p[2] = (uint8_t)red;
      }
    }
  }
}

void Effect(VelmDC window, VelmDC dest, VelmDC src, uint8_t* destBits, uint8_t* srcBits, const VelmRect* rect,
            const char* params, int32_t time) {
  EffectRecord* r = &effect_record;
  ++r->calls;
  r->rect = *rect;
  r->time = time;
  snprintf(r->params, sizeof r->params, "%s", params ? params : "(null)");
  if (window) r->window = *window;
  if (dest) r->dest = *dest;
  if (src) r->src = *src;
  r->bitsMatch = dest && src && destBits == dest->bits && srcBits == src->bits;
  int red = 0, green = 0, blue = 0;
  sscanf(params, "%d,%d,%d", &red, &green, &blue);
  /* ",refresh": shown through BackBuffer rather than drawn on the window. */
  const int viaBackBuffer = strstr(params, ",refresh") != NULL;
  FillRect(dest, rect, red, green, blue);
  for (int i = 0; i < 3; ++i) {
    if (viaBackBuffer) {
      VelmRefreshWindow();
    } else {
      FillRect(window, rect, red, green, blue);
    }
    ++r->doEvents;
    if (VelmDoEvents()) {
      r->quitSeen = 1;
      break;
    }
  }
}
