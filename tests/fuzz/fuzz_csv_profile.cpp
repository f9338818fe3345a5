// The CSV field reader and the ini reader over arbitrary bytes: fields read
// until the end in both modes, a value looked up under names taken from the
// input. Every field stays within its limit and on a character boundary; a
// crash, an overrun or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/csv_file.h"
#include "commands/profile_file.h"
#include "platform/sjis.h"

using namespace velm;

namespace {

bool EndsWithLeadByte(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) i += platform::IsSjisLead(uint8_t(s[i])) ? 2 : 1;
  return i != s.size();
}

void ReadAllFields(std::string_view bytes, uint8_t key) {
  CsvReader in;
  in.bytes.assign(bytes);
  in.key = key;
  // Every field takes at least one byte until the end is met.
  for (size_t guard = 0; !in.eof && guard <= bytes.size() + 1; ++guard) {
    if (guard % 2 == 0) {
      const std::string field = in.StringField();
      if (field.size() > kCsvFieldLimit || EndsWithLeadByte(field)) __builtin_trap();
    } else {
      in.NumberField();
    }
  }
  if (!in.eof) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReadAllFields(bytes, 0);
  ReadAllFields(bytes, kCsvScrambleKey);
  // The first two lines name the section and the key; the rest is the file.
  const size_t a = bytes.find('\n');
  const size_t b = a == std::string_view::npos ? a : bytes.find('\n', a + 1);
  const std::string_view section = bytes.substr(0, a == std::string_view::npos ? 0 : a);
  const std::string_view key = a == std::string_view::npos ? std::string_view() : bytes.substr(a + 1, b == std::string_view::npos ? 0 : b - a - 1);
  const std::string_view text = b == std::string_view::npos ? bytes : bytes.substr(b + 1);
  std::string value;
  const bool found = FindProfileValue(text, section, key, value);
  if (value.size() > kProfileValueLimit || (!found && !value.empty())) __builtin_trap();
  return 0;
}
