/*
 * Reads and writes the script's CSV file, with the whole input held in memory. StringField and
 * NumberField both draw bytes from Next and share its position, so fields come in file order. Next
 * and Write apply the same exclusive or; a reader's key of 0 leaves bytes unchanged.
 */
#include "commands/csv_file.h"

#include "commands/commands.h"
#include "commands/executor.h"
#include "platform/sjis.h"

namespace velm {

CsvFileT CsvFile;

int CsvReader::Next() {
  // eof is set by the read that finds nothing, so it is still false after a last field that ended
  // in a line feed.
  if (pos >= bytes.size()) {
    eof = true;
    return -1;
  }
  return uint8_t(bytes[pos++]) ^ key;
}

std::string CsvReader::StringField() {
  std::string field;
  bool full = false;
  for (;;) {
    const int c = Next();
    if (c < 0 || c == ',' || c == '\n') break;
    if (c == '\r') continue;
    if (platform::IsSjisLead(uint8_t(c))) {
      const int trail = Next();
      if (trail < 0) break;
      // Once a character has been dropped, so is the rest: at 510 bytes a two-byte character does
      // not fit, and a one-byte character after it is not let in.
      full = full || field.size() + 2 > kCsvFieldLimit;
      if (!full) {
        field.push_back(char(c));
        field.push_back(char(trail));
      }
      continue;
    }
    full = full || field.size() + 1 > kCsvFieldLimit;
    if (!full) field.push_back(char(c));
  }
  return field;
}

int32_t CsvReader::NumberField() {
  std::string digits;
  for (;;) {
    const int c = Next();
    if (c < 0 || c == ',' || c == '\n') break;
    if (c == '\t' || c == '\r' || c == ' ') continue;
    // What follows the number is read, not kept.
    if (digits.size() < kCsvFieldLimit) digits.push_back(char(c));
  }
  return DecimalPrefix(digits);
}

void CsvFileT::Write(std::string_view bytes) {
  if (!out) return;
  if (!scrambled) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    return;
  }
  std::string mixed(bytes);
  for (char& c : mixed) c = char(uint8_t(c) ^ kCsvScrambleKey);
  std::fwrite(mixed.data(), 1, mixed.size(), out);
}

void ForgetCsvFile() { CsvFile.path.clear(); }

void CloseCsvFile() {
  // A copy out of the archives was removed as soon as it was read.
  if (CsvFile.out) std::fclose(CsvFile.out);
  // Null makes a later Write do nothing and keeps a second close from closing the file again.
  CsvFile.out = nullptr;
  CsvFile.in = CsvReader{};
  CsvFile.path.clear();
}

}  // namespace velm
