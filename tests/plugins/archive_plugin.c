/* An archive plug-in over a text list: each line of the archive file is
 * "name<TAB>content". Names match whatever their case; the position of a
 * member is its line number (from 1). GetFile writes the content under the
 * last component of the stored name, as a plug-in for a real format would.
 *
 * Contents that steer the answers:
 *   @fail       GetFile reports an error;
 *   @nowrite    GetFile reports success and writes nothing;
 *   @zero       GetFileInfo reports success with position 0;
 *   @elsewhere  GetFile writes the member under another name.
 * Every call is appended to calls.log in the current folder. */
#include <stdio.h>
#include <string.h>

#include "velm/plugin.h"

enum { kLine = 1024 };

static void Log(const char* what, const char* a, long n, const char* b) {
  FILE* f = fopen("calls.log", "a");
  if (!f) return;
  fprintf(f, "%s %s %ld %s\n", what, a, n, b);
  fclose(f);
}

static int SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
    if (x != y) return 0;
    if (!x) return 1;
  }
}

/* Line `want` (from 1), or the first whose name matches `member` when want
 * is 0: its number, with name and content split; 0 when there is none. */
static long FindLine(const char* archive, const char* member, long want, char* line, char** content) {
  FILE* f = fopen(archive, "rb");
  if (!f) return 0;
  long n = 0, found = 0;
  while (fgets(line, kLine, f)) {
    ++n;
    line[strcspn(line, "\r\n")] = 0;
    char* tab = strchr(line, '\t');
    if (!tab) continue;
    *tab = 0;
    *content = tab + 1;
    if (want ? n == want : SameName(line, member)) {
      found = n;
      break;
    }
  }
  fclose(f);
  return found;
}

int32_t GetFileInfo(const char* archive, int32_t zero, const char* member, uint32_t flags, uint8_t* info) {
  Log("info", archive, (long)flags, member);
  char line[kLine];
  char* content = NULL;
  const long n = FindLine(archive, member, 0, line, &content);
  if (!n) return 1;
  const uint32_t position = strcmp(content, "@zero") == 0 ? 0u : (uint32_t)n;
  info[8] = (uint8_t)position;
  info[9] = (uint8_t)(position >> 8);
  info[10] = (uint8_t)(position >> 16);
  info[11] = (uint8_t)(position >> 24);
  return 0;
}

int32_t GetFile(const char* archive, int32_t position, const char* folder, uint32_t flags, void* progress,
                int32_t userData) {
  Log("get", archive, (long)position, folder);
  char line[kLine];
  char* content = NULL;
  if (position <= 0 || !FindLine(archive, NULL, position, line, &content)) return 1;
  if (strcmp(content, "@fail") == 0) return 5;
  if (strcmp(content, "@nowrite") == 0) return 0;
  const char* base = line;
  for (const char* p = line; *p; ++p) {
    if (*p == '\\' || *p == '/') base = p + 1;
  }
  if (strcmp(content, "@elsewhere") == 0) base = "elsewhere.bin";
  char path[2 * kLine];
  snprintf(path, sizeof path, "%s%s", folder, base);
  FILE* out = fopen(path, "wb");
  if (!out) return 2;
  fputs(content, out);
  fclose(out);
  return 0;
}
