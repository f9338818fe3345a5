/* The program winexec starts in the tests: sleeps argv[2] milliseconds,
   then writes its arguments from argv[1] on, one a line, into the file
   argv[1], and ends. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const long ms = strtol(argv[2], NULL, 10);
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
  /* Written under another name and renamed, so the file never shows half written. */
  char temp[4096];
  snprintf(temp, sizeof temp, "%s.part", argv[1]);
  FILE* f = fopen(temp, "wb");
  if (!f) return 1;
  for (int i = 1; i < argc; ++i) fprintf(f, "%s\n", argv[i]);
  fclose(f);
  return rename(temp, argv[1]) == 0 ? 0 : 1;
}
