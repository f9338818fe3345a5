// The script readers and the integer expressions over arbitrary bytes. A
// fatal script error is a correct outcome; a crash, a hang or a sanitizer
// report is not. The first byte picks the reader, the rest is the script.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/expr.h"
#include "core/lexer.h"
#include "core/script.h"
#include "core/variables.h"
#include "save/log_list.h"
#include "../unit/test_backend.h"

using namespace velm;

namespace {

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  ClearIntLimits();
  ClearAliases();
  AddNumAlias("mod", 3);
  AddNumAlias("a", -7);
  AddStrAlias("s", "alias text");
  for (int32_t i = 0; i < 16; ++i) {
    NumVariables[i] = i * 37 - 100;
    WriteStrVariable(i, std::string(size_t(i) * 130, char('a' + i)));
  }
  NumVariables[5] = INT32_MIN;
  NumVariables[6] = -1;
  FileLogList.Add("a.bmp");
  LabelLogList.Add("start");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::TestBackend backend;
  platform::SetBackend(&backend);
  backend.boxes.clear();
  Setup();
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  scriptBuffer.assign(reinterpret_cast<const char*>(data), size);
  scriptLength = int32_t(size);
  for (int32_t& end : scriptFileEnds) end = scriptLength;
  scriptCursor = 0;
  // Arrays are declared by the input itself, afresh each time.
  ForgetArrays();
  try {
    if (mode & 0x80) {
      int32_t number;
      IndexList sizes;
      ReadArrayRef(number, sizes, 0);
      DeclareArray(number, sizes);
    }
    std::string text;
    for (int k = 0; k < 4 && scriptCursor < scriptLength; ++k) {
      switch ((mode >> (2 * (k & 1))) & 3) {
        case 0: EvalIntExpr(); break;
        case 1: ReadStringExpr(text); break;
        case 2: ReadIntTerm(); break;
        default:
          ReadToken(text);
          ExpectComma();
          break;
      }
      if (scriptCursor < 0 || scriptCursor > scriptLength) __builtin_trap();
      if (text.size() > kMaxStringBytes) __builtin_trap();
    }
  } catch (const test::ProcessExit&) {
    // a fatal script error: a correct outcome
  }
  return 0;
}
