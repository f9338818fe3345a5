#include <algorithm>
#include <vector>

#include "encoders.h"

namespace velm::pack {
namespace {

// The reader writes the first byte at ring index 239 into a ring of 239
// spaces followed by 17 zeros. Laid out in output order, the 256 bytes before
// the data are ring 239..255 and then 0..238, so buffer position q is ring
// index (q - 17) & 255.
constexpr size_t kHistory = 256;
constexpr size_t kZeroBytes = 17;
constexpr size_t kMaxMatch = 17;

}  // namespace

std::string LzssEncode(std::string_view data, const LzssOptions& options) {
  std::vector<uint8_t> buf(kHistory + data.size());
  for (size_t j = 0; j < kHistory; ++j) buf[j] = j < kZeroBytes ? 0 : 0x20;
  std::copy(data.begin(), data.end(), buf.begin() + kHistory);

  std::vector<int32_t> head(65536, -1), prev(buf.size(), -1);
  auto insert = [&](size_t q) {
    if (q + 1 >= buf.size()) return;
    const unsigned key = unsigned(buf[q]) << 8 | buf[q + 1];
    prev[q] = head[key];
    head[key] = int32_t(q);
  };
  const size_t firstSource = options.useInitialSpaces ? kZeroBytes : kHistory;
  for (size_t q = firstSource; q < kHistory; ++q) insert(q);

  BitWriter out;
  size_t k = kHistory;
  while (k < buf.size()) {
    size_t bestLen = 0, bestSource = 0;
    if (!options.literalsOnly && k + 1 < buf.size()) {
      const size_t maxLen = std::min(kMaxMatch, buf.size() - k);
      const unsigned key = unsigned(buf[k]) << 8 | buf[k + 1];
      int chain = options.maxChain;
      // Chains run from the nearest position backwards.
      for (int32_t s = head[key]; s >= 0 && chain-- > 0; s = prev[size_t(s)]) {
        const size_t source = size_t(s);
        if (k - source > kHistory || source < firstSource) break;
        size_t len = 0;
        while (len < maxLen && buf[source + len] == buf[k + len]) ++len;
        if (len > bestLen) {
          bestLen = len;
          bestSource = source;
          if (len == maxLen) break;
        }
      }
    }
    if (bestLen >= 2) {
      out.Put(0, 1);
      out.Put(uint32_t((bestSource - kZeroBytes) & 255), 8);
      out.Put(uint32_t(bestLen - 2), 4);
      for (size_t i = 0; i < bestLen; ++i) insert(k + i);
      k += bestLen;
    } else {
      out.Put(1, 1);
      out.Put(buf[k], 8);
      insert(k);
      ++k;
    }
  }
  return out.Finish();
}

}  // namespace velm::pack
