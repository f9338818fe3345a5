// The scrambled script files (velmsrc.zat, velmsrc.dat) over arbitrary
// bytes, through the real loader and file layer from a private game folder:
// found whatever the case of their names, read whole, descrambled, then the
// label walk and the error box over what they gave. A fatal script error
// is a correct outcome; a crash or a sanitizer report is not, nor a buffer
// that is not the file's bytes descrambled.
//
// The first byte picks the file: bit 0 .zat (else .dat), bit 1 the name in
// capitals, bit 2 both files present (.zat wins), bit 3 a 0.txt beside them
// (the text files win), bit 4 the input written scrambled, so that the loader
// gives back the input itself.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/script.h"
#include "core/script_error.h"
#include "reference_walk.h"
#include "test_support.h"
#include "../unit/test_backend.h"

using namespace velm;

namespace {

void WriteFile(const char* name, const std::string& bytes) {
  FILE* f = std::fopen(name, "wb");
  if (!f) __builtin_trap();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) __builtin_trap();
  std::fclose(f);
}

std::string Scrambled(const std::string& bytes, unsigned char key) {
  std::string out = bytes;
  for (char& c : out) c = char(static_cast<unsigned char>(c) ^ key);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::TestBackend backend;
  static test::TempDir game;
  platform::SetBackend(&backend);
  backend.boxes.clear();
  if (size < 1) return 0;
  if (::chdir(game.path().c_str()) != 0) __builtin_trap();
  for (const char* name : {"0.txt", "velmsrc.zat", "velmsrc.dat", "VELMSRC.ZAT", "VELMSRC.DAT"}) std::remove(name);

  const uint8_t mode = data[0];
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool zat = (mode & 1) || (mode & 4);
  const unsigned char key = zat ? kZatScrambleKey : kDatScrambleKey;
  const std::string bytes = (mode & 16) ? Scrambled(input, key) : input;
  const bool upper = mode & 2;
  WriteFile(zat ? (upper ? "VELMSRC.ZAT" : "velmsrc.zat") : (upper ? "VELMSRC.DAT" : "velmsrc.dat"), bytes);
  // The other file holds something else: reading it instead would show.
  if (mode & 4) WriteFile(upper ? "VELMSRC.DAT" : "velmsrc.dat", "*other\n");
  const bool text = mode & 8;
  if (text) WriteFile("0.txt", "*define\n");

  LoadScript();
  if (text) {
    if (scriptFromTextFiles != 1 || scriptBuffer.view().substr(0, 8) != "*define\n") __builtin_trap();
  } else {
    // The file's bytes descrambled, then the line feed the loader adds.
    if (scriptFromTextFiles != 0 || size_t(scriptLength) != bytes.size() + 1) __builtin_trap();
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (static_cast<unsigned char>(scriptBuffer[i]) != (static_cast<unsigned char>(bytes[i]) ^ key)) {
        __builtin_trap();
      }
    }
    if (scriptBuffer[bytes.size()] != '\n' || scriptBuffer.c_str()[scriptLength] != '\0') __builtin_trap();
    for (int i = 0; i < kScriptFiles - 1; ++i) {
      if (scriptFileEnds[i] != 0) __builtin_trap();
    }
    if (scriptFileEnds[kScriptFiles - 1] != kLastFileEndDefault) __builtin_trap();
  }

  test::WalkResult fast = test::BuildLabelTableResult();
  test::WalkResult plain = test::ReferenceLabelWalk();
  if (!(fast == plain)) __builtin_trap();
  scriptCursor = int32_t(uint32_t(mode) * 2654435761u % uint32_t(scriptLength + 1));
  std::string box = FormatScriptErrorText("E");
  if (box.size() > 4000) __builtin_trap();  // the context is bounded
  return 0;
}
