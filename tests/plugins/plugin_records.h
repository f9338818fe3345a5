/* What the test plug-ins record of their calls, in exported variables the
 * tests find by name (GetPluginProc works for data symbols too). */
#ifndef VELM_TEST_PLUGIN_RECORDS_H
#define VELM_TEST_PLUGIN_RECORDS_H

#include "velm/plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* effect.c: `effect_record` */
typedef struct EffectRecord {
  int32_t calls;
  VelmRect rect;
  int32_t time;
  char params[64];
  VelmDeviceContext window, dest, src; /* copies of what the contexts held */
  int32_t bitsMatch;                   /* destBits == dest->bits && srcBits == src->bits */
  int32_t doEvents;                    /* VelmDoEvents calls made */
  int32_t quitSeen;                    /* a VelmDoEvents answered 1 */
} EffectRecord;

/* layer.c: `layer_record`; the test sets timerResult. */
typedef struct LayerRecord {
  int32_t initializeCalls, finalizeCalls, timerCalls, drawCalls, messageCalls;
  char params[64];
  VelmRect lastClip;
  int32_t timerResult;
} LayerRecord;

/* picture.c: `picture_record` */
typedef struct PictureRecord {
  int32_t calls;
  int32_t memoryCalls;                 /* flag 1 */
  int32_t lastFlag, lastLength;
  int32_t progressWasNull, userData;
} PictureRecord;

#ifdef __cplusplus
}
#endif

#endif
