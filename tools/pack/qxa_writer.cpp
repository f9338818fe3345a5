/*
 * Builds an archive in memory as one string. The member helpers pair the bytes to store with a
 * length, WriteQxa turns members into directory entries with running offsets, and WriteQxaRaw
 * writes header, directory and data from the entries as given, even where they disagree with the
 * data.
 */
#include "qxa_writer.h"

#include <algorithm>

namespace velm::pack {
namespace {

void PutBE(std::string& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::string NormalizeMemberName(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
  return name;
}

QxaMember StoredMember(const std::string& name, const std::string& bytes) {
  return {name, kStored, bytes, uint32_t(bytes.size())};
}

QxaMember LzssMember(const std::string& name, const std::string& bytes, const LzssOptions& options) {
  return {name, kLzss, LzssEncode(bytes, options), uint32_t(bytes.size())};
}

QxaMember SpbMember(const std::string& name, const RgbImage& image) {
  std::string data = SpbEncode(image);
  // Taken before the move: the braces below are evaluated left to right, so data.size() there
  // would read a moved-from string.
  uint32_t size = uint32_t(data.size());
  return {name, kSpb, std::move(data), size};
}

uint32_t DirectorySize(const std::vector<QxaEntry>& entries) {
  // Six header bytes, then for each entry the name, its closing zero and 13 bytes of kind and
  // three 32-bit fields; a single entry named a.txt gives 25.
  size_t size = 6;
  for (const QxaEntry& e : entries) size += e.name.size() + 1 + 13;
  return uint32_t(size);
}

std::string WriteQxaRaw(const std::vector<QxaEntry>& entries, uint32_t dataStart, const std::string& data,
                        int leadingBytes, char leadingValue) {
  std::string out(size_t(std::max(leadingBytes, 0)), leadingValue);
  PutBE(out, uint32_t(entries.size()), 2);
  PutBE(out, dataStart, 4);
  for (const QxaEntry& e : entries) {
    out += e.name;
    out.push_back('\0');
    out.push_back(char(e.kind));
    PutBE(out, e.offset, 4);
    PutBE(out, e.packedLength, 4);
    PutBE(out, e.length, 4);
  }
  // A data start past the directory leaves a gap of zeros; one inside it is
  // written as given, with the data straight after the directory.
  const size_t dataAt = size_t(std::max(leadingBytes, 0)) + dataStart;
  if (out.size() < dataAt) out.resize(dataAt, '\0');
  out += data;
  return out;
}

std::string WriteQxa(const std::vector<QxaMember>& members, int leadingBytes) {
  std::vector<QxaEntry> entries;
  std::string data;
  for (const QxaMember& m : members) {
    // The offset is the data length before this member is appended, so members of 5 and 3 bytes
    // get 0 and 5.
    entries.push_back({m.name, m.kind, uint32_t(data.size()), uint32_t(m.data.size()), m.length});
    data += m.data;
  }
  return WriteQxaRaw(entries, DirectorySize(entries), data, leadingBytes);
}

}  // namespace velm::pack
