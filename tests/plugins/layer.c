/* A layer plug-in: counts its calls, paints its clip rectangle of NextImage
 * in the colour its parameters name ("r,g,b"), and answers messages:
 *   "count"  the calls so far as text, the draws in retValue;
 *   "params" the parameter string Initialize received;
 *   "full"   256 bytes without a NUL;
 *   "dirty"  reports a changed picture;
 *   others   echoed back, their length in retValue. */
#include <stdio.h>
#include <string.h>

#include "plugin_records.h"

LayerRecord layer_record;
static int red, green, blue;

void Initialize(const char* params) {
  ++layer_record.initializeCalls;
  snprintf(layer_record.params, sizeof layer_record.params, "%s", params ? params : "(null)");
  red = green = blue = 0;
  sscanf(params, "%d,%d,%d", &red, &green, &blue);
}

void Finalize(void) { ++layer_record.finalizeCalls; }

int32_t Timer(void) {
  ++layer_record.timerCalls;
  return layer_record.timerResult;
}

/* Trusts the clip rectangle (inclusive, inside the screen). */
void Draw(uint8_t* bits, const VelmRect* clip) {
  ++layer_record.drawCalls;
  layer_record.lastClip = *clip;
  int32_t width = 0, height = 0;
  VelmGetWindowSize(&width, &height);
  const size_t stride = ((size_t)width * 3 + 3) / 4 * 4;
  for (int32_t y = clip->top; y <= clip->bottom; ++y) {
    uint8_t* row = bits + (size_t)(height - 1 - y) * stride;
    for (int32_t x = clip->left; x <= clip->right; ++x) {
      row[3 * x] = (uint8_t)blue;
      row[3 * x + 1] = (uint8_t)green;
      row[3 * x + 2] = (uint8_t)red;
    }
  }
}

int32_t Message(const char* text, int32_t* retValue, char* retString) {
  LayerRecord* r = &layer_record;
  ++r->messageCalls;
  if (strcmp(text, "count") == 0) {
    snprintf(retString, 256, "i%d f%d t%d d%d m%d", r->initializeCalls, r->finalizeCalls, r->timerCalls, r->drawCalls,
             r->messageCalls);
    *retValue = r->drawCalls;
    return 0;
  }
  if (strcmp(text, "params") == 0) {
    snprintf(retString, 256, "%s", r->params);
    return 0;
  }
  if (strcmp(text, "full") == 0) {
    memset(retString, 'z', 256);
    *retValue = 256;
    return 0;
  }
  if (strcmp(text, "dirty") == 0) return 1;
  snprintf(retString, 256, "echo:%s", text);
  *retValue = (int32_t)strlen(text);
  return 0;
}
