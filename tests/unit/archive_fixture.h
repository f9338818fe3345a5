// A clean archive world in a temporary game folder, shared by the archive tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/arc_directory.h"
#include "archive/arc_file.h"
#include "archive/archive.h"
#include "archive/lzss.h"
#include "pack/encoders.h"
#include "pack/qxa_writer.h"
#include "test_support.h"

namespace velm::test {

inline void ResetArchiveWorld() {
  CloseArchiveInput();
  extractOutFile.Close();
  ArcDirectory.Reset();
  arcDirectoryBuilt = false;
  archivesEnabled = false;
  ArchivePrefix = ArchivePrefixT{};
  archiveFolder.clear();
  extraArchiveFolder.clear();
  LzssState.Reset();
}

class ArchiveTest : public ::testing::Test {
 protected:
  ArchiveTest() : cwd_(dir_.path()) { ResetArchiveWorld(); }
  ~ArchiveTest() override { ResetArchiveWorld(); }

  void Write(const std::string& name, const std::string& bytes) { dir_.Write(name, bytes); }
  void WriteArchive(const std::string& name, const std::vector<pack::QxaMember>& members, int leading = 0) {
    dir_.Write(name, pack::WriteQxa(members, leading));
  }
  // The stored bytes of a member, read as the image loader reads them.
  std::string ReadMember(const ArcEntryInfo& e) {
    if (!OpenArchiveMember(e)) return "<cannot open>";
    std::string out(size_t(ArchiveInputLeft()), '\0');
    out.resize(size_t(ReadArchiveInput(reinterpret_cast<uint8_t*>(out.data()), int64_t(out.size()))));
    CloseArchiveInput();
    return out;
  }
  // An LZSS member through the memory form, at most `capacity` bytes.
  std::string DecodeMemberToMemory(const ArcEntryInfo& e, int64_t capacity) {
    if (!OpenArchiveMember(e)) return "<cannot open>";
    std::string out(size_t(capacity), '\0');
    out.resize(size_t(LzssDecodeToMemoryCounted(reinterpret_cast<uint8_t*>(out.data()), e.packedLength, capacity)));
    CloseArchiveInput();
    return out;
  }
  // An LZSS member through the file form, as extraction runs it.
  std::string DecodeMemberToFile(const ArcEntryInfo& e) {
    if (!OpenArchiveMember(e)) return "<cannot open>";
    if (!OpenArcFile(extractOutFile, dir_ / "out.bin", "wb")) return "<cannot write>";
    LzssDecodeToFile(e.packedLength);
    extractOutFile.Close();
    CloseArchiveInput();
    return dir_.Read("out.bin");
  }
  ArcEntryInfo Find(const std::string& name) {
    ArcEntryInfo e;
    FindArchiveEntry(name, e);
    return e;
  }

  TempDir dir_;
  CurrentDirScope cwd_;
};

}  // namespace velm::test
