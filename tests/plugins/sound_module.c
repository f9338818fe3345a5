/* A sound module: it opens any file whose path does not contain "refuse",
 * and plays each opened channel as a 100 ms constant level of 8000 (one
 * stream per channel) through the device the program gave Initialize.
 * Every call is appended to `sound_module_calls`, one line each. */
#include <stdio.h>
#include <string.h>

#include "velm/plugin.h"

/* Starts zeroed and therefore as an empty string, which the strlen in Log relies on. */
char sound_module_calls[8192];
int32_t sound_module_had_device;

static const VelmAudioDevice* device;
/* Indexed by channel; 0 means the channel has no stream. */
static uint32_t streams[100];
static int32_t volumes[100];

/* The 2 stands for the newline and the NUL. A line that does not fit is dropped whole, never cut. */
static void Log(const char* line) {
  size_t used = strlen(sound_module_calls);
  if (used + strlen(line) + 2 < sizeof sound_module_calls) {
    strcat(sound_module_calls, line);
    strcat(sound_module_calls, "\n");
  }
}

static int Slot(int32_t channel) { return channel >= 0 && channel < 100 ? channel : -1; }

void Initialize(const VelmAudioDevice* d) {
  /* A table smaller than the struct known here is refused, because its last fields might not
     exist. Only the pointer is kept, so the table must outlive its use here. */
  device = d && d->size >= sizeof(VelmAudioDevice) ? d : NULL;
  sound_module_had_device = device != NULL;
  Log("Initialize");
}

void Finalize(void) { Log("Finalize"); }

uint8_t Open(int32_t channel, const char* path, int32_t offset, int32_t length) {
  char line[600];
  snprintf(line, sizeof line, "Open %d %s %d %d", channel, path, offset, length);
  Log(line);
  return strstr(path, "refuse") == NULL;
}

void Close(int32_t channel) {
  char line[32];
  snprintf(line, sizeof line, "Close %d", channel);
  Log(line);
  int s = Slot(channel);
  if (device && s >= 0 && streams[s]) {
    /* Zeroing the slot afterwards keeps a second Close from destroying the stream again and makes
       IsPlaying answer 0. */
    device->DestroyStream(streams[s]);
    streams[s] = 0;
  }
}

/* `loop` is only logged. A channel played again loses its earlier stream first. */
void Play(int32_t channel, int32_t loop) {
  char line[32];
  snprintf(line, sizeof line, "Play %d %d", channel, loop);
  Log(line);
  int s = Slot(channel);
  if (!device || s < 0) return;
  if (streams[s]) device->DestroyStream(streams[s]);
  enum { kFrames = 4410 };
  /* 4410 frames of two samples make 8820 values, or 17640 bytes, the size WriteStream is given. */
  static int16_t level[kFrames * 2];
  for (int i = 0; i < kFrames * 2; ++i) level[i] = 8000;
  streams[s] = device->CreateStream(2, kFrames, "sound module");
  device->WriteStream(streams[s], level, (int32_t)sizeof level);
  device->EndStream(streams[s]);
  /* Applies a volume set before Play; a channel that was never given one plays at 0. */
  device->SetStreamVolume(streams[s], volumes[s]);
  device->StartStream(streams[s]);
}

void Play2(int32_t channel, double start) {
  char line[64];
  snprintf(line, sizeof line, "Play2 %d %g", channel, start);
  Log(line);
}

uint8_t IsPlaying(int32_t channel) {
  int s = Slot(channel);
  return device && s >= 0 && streams[s] && device->StreamPlaying(streams[s]);
}

void Volume(int32_t channel, int32_t volume) {
  char line[48];
  snprintf(line, sizeof line, "Volume %d %d", channel, volume);
  Log(line);
  int s = Slot(channel);
  if (s < 0) return;
  volumes[s] = volume;
  if (device && streams[s]) device->SetStreamVolume(streams[s], volume);
}
