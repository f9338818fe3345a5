// kidoku.dat over arbitrary bytes, for a script whose length the first two
// bytes give: the bitmap takes what fits, every offset asks safely, and the
// history written back is the bitmap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "save/persist.h"
#include "save/save.h"
#include "test_support.h"

using namespace velm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::TempDir dir;
  static test::CurrentDirScope cwd(dir.path());
  if (size < 2) return 0;
  const int32_t length = int32_t(data[0]) | int32_t(data[1]) << 8;
  ForgetKeptFiles();
  ReadHistory = ReadHistoryT{};
  dir.Write("kidoku.dat", std::string(reinterpret_cast<const char*>(data + 2), size - 2));
  LoadReadHistory(length);
  int32_t set = 0;
  for (int64_t n = -8; n < int64_t(length) + 16; ++n) set += IsLineRead(n);
  const std::string back(reinterpret_cast<const char*>(ReadHistory.bits.get()), size_t(ReadHistory.size));
  SaveReadHistory();
  if (ReadHistory.size > 0 && dir.Read("kidoku.dat") != back) std::abort();
  return set >= 0 ? 0 : 1;
}
