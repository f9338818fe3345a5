/* An Ogg decoder that decodes nothing real: OggOpen answers what
 * `oggdec_answer` holds (set by the test), OggDecode writes the byte 0x11
 * and counts its calls. */
#include <stdint.h>
#include <string.h>

struct OggAnswer {
  int16_t channels;
  int32_t rate;
  int32_t length;
};
struct OggAnswer oggdec_answer = {2, 22050, 8820};
int32_t oggdec_opens, oggdec_decoded, oggdec_closes;

void OggOpen(const char* path, int16_t* channels, int32_t* rate, int32_t* length) {
  (void)path;
  ++oggdec_opens;
  *channels = oggdec_answer.channels;
  *rate = oggdec_answer.rate;
  *length = oggdec_answer.length;
}

void OggDecode(uint8_t* destination, int32_t size) {
  memset(destination, 0x11, (size_t)size);
  oggdec_decoded += size;
}

void OggClose(void) { ++oggdec_closes; }
