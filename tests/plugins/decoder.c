/* A sound-decoder plug-in: `expand` copies the source to the destination
 * unless the source's first bytes are "fail", when it writes nothing. The
 * last source it was given is in `decoder_last_source`. */
#include <stdio.h>
#include <string.h>

char decoder_last_source[512];
int decoder_calls;

void expand(const char* source, const char* destination) {
  ++decoder_calls;
  snprintf(decoder_last_source, sizeof decoder_last_source, "%s", source);
  FILE* in = fopen(source, "rb");
  if (!in) return;
  char head[4] = {0};
  size_t got = fread(head, 1, 4, in);
  if (got == 4 && memcmp(head, "fail", 4) == 0) {
    fclose(in);
    return;
  }
  rewind(in);
  FILE* out = fopen(destination, "wb");
  if (out) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0) fwrite(buf, 1, n, out);
    fclose(out);
  }
  fclose(in);
}
