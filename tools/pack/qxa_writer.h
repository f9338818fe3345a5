// Writes QXA archives: leading bytes, a big-endian entry count and data
// start, the directory, then the members one after the other.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "encoders.h"

namespace velm::pack {

enum MemberKind : uint8_t { kStored = 0, kSpb = 1, kLzss = 2 };

struct QxaMember {
  std::string name;  // stored as given: see NormalizeMemberName
  uint8_t kind = kStored;
  std::string data;     // the bytes as they sit in the archive
  uint32_t length = 0;  // the member's length once unpacked
};

// The engine's own folding: ASCII letters lower-cased on every byte, `/`
// as `\`.
std::string NormalizeMemberName(std::string name);

QxaMember StoredMember(const std::string& name, const std::string& bytes);
QxaMember LzssMember(const std::string& name, const std::string& bytes, const LzssOptions& options = {});
// `length` of an spb member is its packed length.
QxaMember SpbMember(const std::string& name, const RgbImage& image);

// One directory entry exactly as written, for archives that lie.
struct QxaEntry {
  std::string name;
  uint8_t kind = kStored;
  uint32_t offset = 0;  // from the data start
  uint32_t packedLength = 0;
  uint32_t length = 0;
};

// The directory's size in bytes, header included (the data start of an
// archive whose members follow the directory).
uint32_t DirectorySize(const std::vector<QxaEntry>& entries);
std::string WriteQxaRaw(const std::vector<QxaEntry>& entries, uint32_t dataStart, const std::string& data,
                        int leadingBytes = 0, char leadingValue = 'Q');
// The members laid out in order straight after the directory.
std::string WriteQxa(const std::vector<QxaMember>& members, int leadingBytes = 0);

}  // namespace velm::pack
