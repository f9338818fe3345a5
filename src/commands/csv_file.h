// The script's one CSV file: its fields read from memory, its values written
// through the scrambler.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace velm {

// Every byte of a scrambled CSV file ("rc", "wc") is combined with this by
// exclusive or, the same for reading and writing.
constexpr uint8_t kCsvScrambleKey = 0xAA;
// A string field keeps at most this many bytes, cut on a character boundary;
// the rest of the field is read and dropped.
constexpr size_t kCsvFieldLimit = 511;

// Fields of a CSV text: separated by ',' and line feeds, no quoting.
struct CsvReader {
  std::string bytes;  // as stored, scrambled or not
  size_t pos = 0;
  uint8_t key = 0;    // kCsvScrambleKey or 0
  // Set once a read has met the end of the text.
  bool eof = false;

  // The next byte unscrambled; -1 (and eof) at the end.
  int Next();
  // Carriage returns dropped; blanks, tabs and quotes kept; the byte after a
  // Shift-JIS lead byte taken unexamined.
  std::string StringField();
  // Blanks, tabs and carriage returns dropped; the rest read as atoi does.
  int32_t NumberField();
};

struct CsvFileT {
  std::FILE* out = nullptr;  // opened for writing
  CsvReader in;               // opened for reading: the whole file
  // The name as the script gave it; empty while no file is open.
  std::string path;
  uint8_t reading = 0;
  uint8_t scrambled = 0;
  uint8_t lineStart = 0;

  bool IsOpen() const { return !path.empty(); }
  // Writes bytes, scrambled in scrambled mode; a failed write is not reported.
  void Write(std::string_view bytes);
};
extern CsvFileT CsvFile;

}  // namespace velm
