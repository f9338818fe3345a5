#include "platform/sjis.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace velm::platform {
namespace {

// Converts with iconv, replacing each byte that cannot be converted by
// `replacement` and going on behind it.
std::string Convert(const char* to, const char* from, std::string_view in,
                    std::string_view replacement) {
  static std::mutex lock;
  std::lock_guard guard(lock);
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return std::string(in);
  std::string out;
  out.reserve(in.size() * 3 / 2 + 8);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[4096];
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, size_t(dst - buffer));
    if (r == size_t(-1) && errno != E2BIG) {
      // EILSEQ or EINVAL (a character cut at the end): skip one byte.
      out.append(replacement);
      ++src;
      --srcLeft;
    }
  }
  char* dst = buffer;
  size_t dstLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  out.append(buffer, size_t(dst - buffer));
  iconv_close(cd);
  return out;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) { return Convert("UTF-8", "CP932", sjis, "\xEF\xBF\xBD"); }

std::string Utf8ToSjis(std::string_view utf8) { return Convert("CP932", "UTF-8", utf8, "?"); }

}  // namespace velm::platform
