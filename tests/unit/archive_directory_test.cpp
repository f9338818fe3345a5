/*
 * Checks how a requested name leads to a member's bytes in QXA archives. Tests write small
 * archives, then look names up by the uncached search, which walks the archive files, and again
 * once BuildArcDirectory has gathered their entries. The two ways differ in case folding, in how
 * many archives they reach and in when the extra folder joins, so the order of writing, finding
 * and building matters in each test. The directory, the leading-byte switches and the folder names
 * are shared state, which ResetArchiveWorld clears where one test needs several fresh starts.
 */
#include <sys/wait.h>

#include <cstdlib>

#include "archive_fixture.h"

namespace velm {
namespace {

using pack::QxaEntry;
using pack::QxaMember;
using pack::StoredMember;
using test::ArchiveTest;

TEST(ArcDirectoryHash, LowerCasingTouchesOnlyAsciiCapitalsOnEveryByte) {
  // `@` (0x40) and `[` (0x5B) sit just outside A to Z on either side, so they catch a range check
  // that is off by one.
  std::string name = "BG\\Room\x83\x41Z@[.BMP\x82\xa0";
  LowerArcName(name);
  // The trail byte 0x41 of a two-byte character is folded too, as stored
  // names were made that way.
  EXPECT_EQ(name, "bg\\room\x83\x61z@[.bmp\x82\xa0");
}

// Which stored spelling a request finds, with the directory built and
// before it (the uncached search compares stored names as they are).
TEST_F(ArchiveTest, CaseAndSlashRulesOfBothSearches) {
  struct Case {
    const char* stored;
    const char* request;
    bool builtFinds, uncachedFinds;
  };
  const Case cases[] = {
      {"bg\\room.bmp", "bg\\room.bmp", true, true},  {"bg\\room.bmp", "BG/Room.BMP", true, true},
      {"bg\\room.bmp", "bg/room.bmp", true, true},   {"bg\\room.bmp", "bg\\room.bm", false, false},
      {"BG\\Room.bmp", "bg\\room.bmp", true, false}, {"BG\\Room.bmp", "BG\\Room.bmp", true, false},
      {"bg/room.bmp", "bg/room.bmp", false, false},  // requests always use `\`
      {"\x83\x61.bmp", "\x83\x41.BMP", true, true},  // trail bytes folded alike
      {"\x83\x41.bmp", "\x83\x41.bmp", true, false},
  };
  for (const Case& c : cases) {
    // The previous case left a built directory behind; without a reset the first lookup below
    // would no longer exercise the uncached search.
    test::ResetArchiveWorld();
    WriteArchive("arc.qxa", {StoredMember("other", "x"), StoredMember(c.stored, "hit")});
    ArcEntryInfo e;
    EXPECT_EQ(FindArchiveEntry(c.request, e) >= 0, c.uncachedFinds) << c.stored << " / " << c.request;
    BuildArcDirectory();
    EXPECT_EQ(FindArchiveEntry(c.request, e) >= 0, c.builtFinds) << c.stored << " / " << c.request;
    if (c.builtFinds) {
      EXPECT_EQ(ReadMember(e), "hit") << c.request;
    }
  }
}

TEST_F(ArchiveTest, FirstMatchWinsAcrossArchivesAndWithinOne) {
  WriteArchive("arc.qxa", {StoredMember("a.bmp", "first"), StoredMember("a.bmp", "second"),
                           StoredMember("B.bmp", "upper"), StoredMember("b.bmp", "lower")});
  WriteArchive("Arc1.QXA", {StoredMember("a.bmp", "third"), StoredMember("c.bmp", "only in 1")});
  // The unbuilt pass has to come first, since a built directory stays in use until the next reset.
  for (bool built : {false, true}) {
    if (built) BuildArcDirectory();
    EXPECT_EQ(ReadMember(Find("A.BMP")), "first") << built;
    EXPECT_EQ(ReadMember(Find("c.bmp")), "only in 1") << built;
    EXPECT_EQ(Find("c.bmp").archivePath, "arc1.qxa") << built;
  }
  // The directory folds the stored names, the uncached search does not.
  EXPECT_EQ(ReadMember(Find("b.bmp")), "upper");
  // With the directory gone, the request b.bmp no longer equals the stored B.bmp, so the search
  // passes it by and reaches the fourth entry.
  test::ResetArchiveWorld();
  EXPECT_EQ(ReadMember(Find("b.bmp")), "lower");
}

TEST_F(ArchiveTest, TheChainStopsAtTheFirstMissingArchive) {
  WriteArchive("arc.qxa", {StoredMember("zero", "0")});
  WriteArchive("arc2.qxa", {StoredMember("two", "2")});
  // arc1.qxa does not exist, so the walk ends after arc.qxa and arc2.qxa is not opened, although
  // it holds the name.
  EXPECT_EQ(Find("two").offset, -1);
  BuildArcDirectory();
  EXPECT_EQ(ArcDirectory.archivePaths, std::vector<std::string>{"arc.qxa"});
  EXPECT_EQ(Find("two").offset, -1);
  EXPECT_EQ(ReadMember(Find("zero")), "0");
}

TEST_F(ArchiveTest, AnArchiveFolderHasNoLimitOfTenInTheDirectory) {
  archiveFolder = "data";
  for (int n = 0; n <= 12; ++n) {
    std::string name = n == 0 ? "data/arc.qxa" : "data/arc" + std::to_string(n) + ".qxa";
    if (n == 3) name = "data/ARC3.QXA";  // found whatever the case on disk
    WriteArchive(name, {StoredMember("m" + std::to_string(n), "member " + std::to_string(n))});
  }
  // Before the build the uncached search reads only arc.qxa .. arc9.qxa.
  EXPECT_EQ(ReadMember(Find("m9")), "member 9");
  EXPECT_EQ(Find("m9").archivePath, "data\\arc9.qxa");
  // m10 lies in arc10.qxa, one past the last archive the uncached search opens.
  EXPECT_EQ(Find("m10").offset, -1);
  BuildArcDirectory();
  // Numbers 0 to 12 make 13 archives, and each holds one member, so both totals are 13.
  EXPECT_EQ(ArcDirectory.archivePaths.size(), 13u);
  EXPECT_EQ(ArcDirectory.entryCount, 13u);
  const ArcEntryInfo last = Find("m12");
  EXPECT_EQ(last.archivePath, "data\\arc12.qxa");
  EXPECT_EQ(ReadMember(last), "member 12");
  EXPECT_EQ(ReadMember(Find("m3")), "member 3");
}

TEST_F(ArchiveTest, AtMost256ArchivesEnterTheDirectory) {
  archiveFolder = "many";
  // This writes 258 archives. The first 256 are arc.qxa to arc255.qxa, so m255 is the last member
  // the directory can hold and m256 the first one left out.
  for (int n = 0; n <= 257; ++n) {
    WriteArchive("many/" + (n == 0 ? std::string("arc.qxa") : "arc" + std::to_string(n) + ".qxa"),
                 {StoredMember("m" + std::to_string(n), std::to_string(n))});
  }
  BuildArcDirectory();
  EXPECT_EQ(ArcDirectory.archivePaths.size(), 256u);
  EXPECT_EQ(ReadMember(Find("m255")), "255");
  EXPECT_EQ(Find("m256").offset, -1);  // never served from the wrong archive
}

TEST_F(ArchiveTest, TheExtraFolderJoinsOnlyAFullChainOfTheGameFolder) {
  extraArchiveFolder = "extra";
  WriteArchive("extra/arc.qxa", {StoredMember("x0", "extra 0"), StoredMember("m0", "shadowed")});
  WriteArchive("extra/arc1.qxa", {StoredMember("x1", "extra 1")});
  for (int n = 0; n <= 9; ++n) {
    WriteArchive(n == 0 ? "arc.qxa" : "arc" + std::to_string(n) + ".qxa",
                 {StoredMember("m" + std::to_string(n), "game " + std::to_string(n))});
  }
  BuildArcDirectory();
  // Ten game archives, arc.qxa to arc9.qxa, make the chain full, and only the extra folder's
  // arc.qxa is added behind them, at index 10. Its arc1.qxa stays out of the directory.
  ASSERT_EQ(ArcDirectory.archivePaths.size(), 11u);
  EXPECT_EQ(ArcDirectory.archivePaths[10], "extra\\arc.qxa");
  const ArcEntryInfo x0 = Find("x0");
  EXPECT_EQ(x0.archivePath, "extra\\arc.qxa");
  EXPECT_EQ(ReadMember(x0), "extra 0");
  // Both arc.qxa files hold an m0. The game folder's entries come first in the directory, so the
  // extra folder's copy is shadowed.
  EXPECT_EQ(ReadMember(Find("m0")), "game 0");
  // Not in the directory: the extra folder's chain, uncached.
  EXPECT_EQ(ReadMember(Find("x1")), "extra 1");
  EXPECT_EQ(Find("x1").archivePath, "extra\\arc1.qxa");
  EXPECT_EQ(Find("nowhere").offset, -1);
}

TEST_F(ArchiveTest, TheExtraFolderIsTheFallbackOfAShortChain) {
  WriteArchive("arc.qxa", {StoredMember("m0", "game 0")});
  WriteArchive("extra/arc.qxa", {StoredMember("x0", "extra 0")});
  WriteArchive("extra/arc1.qxa", {StoredMember("x1", "extra 1")});
  // Before the build, after the game folder's chain.
  extraArchiveFolder = "extra";
  EXPECT_EQ(ReadMember(Find("x1")), "extra 1");
  // The build without an extra folder, which addqxadir names afterwards.
  test::ResetArchiveWorld();
  BuildArcDirectory();
  EXPECT_EQ(ArcDirectory.archivePaths.size(), 1u);
  EXPECT_EQ(Find("x0").offset, -1);
  extraArchiveFolder = "extra";
  // The directory still lists only the game's arc.qxa. A name it lacks is then searched for in the
  // extra folder, which is read at lookup time and so may be named after the build.
  EXPECT_EQ(ReadMember(Find("x0")), "extra 0");
  EXPECT_EQ(ReadMember(Find("m0")), "game 0");
}

TEST_F(ArchiveTest, WithAnArchiveFolderTheExtraFolderStaysOutOfTheDirectory) {
  archiveFolder = "data";
  extraArchiveFolder = "extra";
  WriteArchive("data/arc.qxa", {StoredMember("d", "data")});
  WriteArchive("extra/arc.qxa", {StoredMember("x", "extra")});
  EXPECT_EQ(ReadMember(Find("x")), "extra");  // uncached: data's chain, then extra's
  BuildArcDirectory();
  EXPECT_EQ(ArcDirectory.archivePaths, std::vector<std::string>{"data\\arc.qxa"});
  EXPECT_EQ(ReadMember(Find("x")), "extra");
}

TEST_F(ArchiveTest, AFullUncachedChainEndsWithoutTheExtraFolder) {
  // The extra folder follows only a chain that ended at a missing archive.
  extraArchiveFolder = "extra";
  WriteArchive("extra/arc.qxa", {StoredMember("x", "extra")});
  for (int n = 0; n <= 9; ++n) {
    WriteArchive(n == 0 ? "arc.qxa" : "arc" + std::to_string(n) + ".qxa", {StoredMember("m", "game")});
  }
  // All ten archives the uncached search can open exist, so it never meets a missing one and does
  // not go on to the extra folder.
  EXPECT_EQ(Find("x").offset, -1);
  // The build treats the same full chain the other way round: it takes in the extra folder's
  // arc.qxa as an eleventh archive, which makes x reachable.
  BuildArcDirectory();
  EXPECT_EQ(ReadMember(Find("x")), "extra");
}

TEST_F(ArchiveTest, LeadingBytesAreSkippedAsQx2AndQx3Say) {
  for (int lead = 0; lead <= 3; ++lead) {
    test::ResetArchiveWorld();
    // Bit 0 of lead turns on the one-byte switch and bit 1 the two-byte switch, so 0 to 3 cover
    // every combination and the expected byte count equals lead itself.
    ArchivePrefix.oneByte = lead & 1;
    ArchivePrefix.twoBytes = lead & 2;
    EXPECT_EQ(ArchiveLeadingBytes(), lead);
    WriteArchive("arc.qxa", {StoredMember("a", "alpha"), StoredMember("b", "beta")}, lead);
    EXPECT_EQ(ReadMember(Find("b")), "beta") << lead;
    BuildArcDirectory();
    const ArcEntryInfo e = Find("b");
    // The offset counts from after the leading bytes.
    EXPECT_EQ(e.offset, int64_t(6 + 2 * (2 + 13) + 5)) << lead;
    EXPECT_EQ(ReadMember(e), "beta") << lead;
  }
}

// An archive with no entries must not be taken for a missing or cut-off one, as either of those
// would end the chain before arc1.qxa.
TEST_F(ArchiveTest, AnEmptyArchiveIsValidAndTheChainGoesOn) {
  WriteArchive("arc.qxa", {});
  WriteArchive("arc1.qxa", {StoredMember("one", "1")});
  EXPECT_EQ(ReadMember(Find("one")), "1");
  BuildArcDirectory();
  EXPECT_EQ(ArcDirectory.archivePaths.size(), 2u);
  EXPECT_EQ(ReadMember(Find("one")), "1");
}

TEST_F(ArchiveTest, TruncationAtEveryByteOfTheHeaderAndEntries) {
  const std::vector<QxaMember> members{StoredMember("first", "1"), StoredMember("second", "22"),
                                       StoredMember("third", "333")};
  const std::string whole = pack::WriteQxa(members, 3);
  // Byte offsets where each entry is complete: leading bytes, header, entries.
  const size_t headerEnd = 3 + 6;
  std::vector<size_t> entryEnd;
  // The running position starts at 9. The entries add 19, 20 and 19 bytes, so they are complete at
  // 28, 48 and 67, and `at` ends as the start of the data.
  size_t at = headerEnd;
  for (const QxaMember& m : members) entryEnd.push_back(at += m.name.size() + 1 + 13);
  WriteArchive("arc1.qxa", {StoredMember("later", "L")}, 3);
  for (size_t cut = 0; cut <= entryEnd.back(); ++cut) {
    test::ResetArchiveWorld();
    ArchivePrefix.oneByte = ArchivePrefix.twoBytes = 1;
    Write("arc.qxa", whole.substr(0, cut));
    // Complete means the entries, not the data: at a cut of 67 no member byte is in the file yet,
    // but names are still found, because a lookup does not need the member's bytes to be there.
    const bool complete = cut == entryEnd.back();
    // Uncached: a name met before the cut is found, anything else ends the
    // whole search.
    for (size_t i = 0; i < members.size(); ++i) {
      EXPECT_EQ(Find(members[i].name).offset >= 0, cut >= entryEnd[i]) << cut << " " << members[i].name;
    }
    EXPECT_EQ(Find("later").offset >= 0, complete) << cut;
    BuildArcDirectory();
    // Counts the entries that lie wholly before the cut: 0 at a cut of 27, 1 at 28. Entries read
    // before the cut stay in the directory, and only a complete archive lets the chain go on to
    // add `later`, making four.
    size_t kept = 0;
    while (kept < entryEnd.size() && cut >= entryEnd[kept]) ++kept;
    EXPECT_EQ(ArcDirectory.entryCount, complete ? kept + 1 : kept) << cut;
    EXPECT_EQ(Find("later").offset >= 0, complete) << cut;
    if (kept > 0) {
      // The first member starts where the entries end. Offsets leave out the three leading bytes,
      // so 67 becomes 64.
      EXPECT_EQ(Find("first").offset, int64_t(at - 3)) << cut;
    }
  }
}

TEST_F(ArchiveTest, ANameWithoutItsNulWithin256BytesEndsTheDirectory) {
  // 255 characters and the NUL fill the 256 bytes exactly, so this is the longest name that can be
  // stored. The 256-character name below has its NUL one byte too late.
  const std::string longest(255, 'n');
  std::vector<QxaEntry> entries{
      {"ok", 0, 0, 1, 1}, {longest, 0, 1, 1, 1}, {std::string(256, 'x'), 0, 2, 1, 1}, {"after", 0, 3, 1, 1}};
  Write("arc.qxa", pack::WriteQxaRaw(entries, pack::DirectorySize(entries), "ABCD"));
  WriteArchive("arc1.qxa", {StoredMember("later", "L")});
  EXPECT_EQ(ReadMember(Find(longest)), "B");
  EXPECT_EQ(Find("after").offset, -1);
  EXPECT_EQ(Find("later").offset, -1);
  BuildArcDirectory();
  // Only `ok` and the longest name are kept. The overlong name ends the reading, which loses
  // `after` as well as the whole next archive.
  EXPECT_EQ(ArcDirectory.entryCount, 2u);
  EXPECT_EQ(ReadMember(Find("ok")), "A");
  EXPECT_EQ(ReadMember(Find(longest)), "B");
  // A request one character too long must not be cut to 255 characters and then match the longest
  // stored name.
  EXPECT_EQ(Find(longest + "n").offset, -1);
  EXPECT_EQ(Find("later").offset, -1);
}

TEST_F(ArchiveTest, MembersAreReadOnlyInsideTheFile) {
  // Offsets and lengths are unsigned 32-bit: a data start and offset near
  // 4 GiB add up past 32 bits, and a member may claim more than the file has.
  std::vector<QxaEntry> entries{{"far", 0, 0xFFFFFF00u, 4, 4},
                                {"long", 0, 2, 0xFFFFFFFFu, 0xFFFFFFFFu},
                                {"next", 0, 1, 1, 1},
                                {"end", 0, 4, 0, 0}};
  const uint32_t dataStart = pack::DirectorySize(entries);
  Write("arc.qxa", pack::WriteQxaRaw(entries, dataStart, "ABCD"));
  BuildArcDirectory();
  const ArcEntryInfo far = Find("far");
  // The entry is taken into the directory with its sum kept in 64 bits, however far it points.
  // Opening the member is the step that refuses it.
  EXPECT_EQ(far.offset, int64_t(dataStart) + 0xFFFFFF00ll);
  EXPECT_EQ(far.packedLength, 4);
  EXPECT_FALSE(OpenArchiveMember(far));
  const ArcEntryInfo lng = Find("long");
  EXPECT_EQ(lng.length, 0xFFFFFFFFll);
  ASSERT_TRUE(OpenArchiveMember(lng));
  // The member starts at offset 2 of the four data bytes, so 2 bytes are left to read, not the
  // 0xFFFFFFFF it claims.
  EXPECT_EQ(ArchiveInputLeft(), 2);
  CloseArchiveInput();
  EXPECT_EQ(ReadMember(lng), "CD");
  EXPECT_EQ(ReadMember(Find("next")), "B");  // never the bytes after the member
  EXPECT_EQ(ReadMember(Find("end")), "");
  // "CD" read as LZSS: one match of ten spaces, then three bits of padding.
  EXPECT_EQ(DecodeMemberToMemory(lng, 100), std::string(10, ' '));
}

TEST_F(ArchiveTest, ResetBuildsTheDirectoryOnceAndOnlyWithArchivesOn) {
  WriteArchive("arc.qxa", {StoredMember("a", "A")});
  BuildArchiveDirectoryOnce();
  // A call with archives off must not count as the one build, or the call after archives are
  // turned on would do nothing.
  EXPECT_FALSE(arcDirectoryBuilt);
  archivesEnabled = true;
  BuildArchiveDirectoryOnce();
  EXPECT_TRUE(arcDirectoryBuilt);
  EXPECT_EQ(ArcDirectory.entryCount, 1u);
  // Later runs keep the first directory, whatever the archives became.
  WriteArchive("arc1.qxa", {StoredMember("b", "B")});
  archiveFolder = "elsewhere";
  BuildArchiveDirectoryOnce();
  EXPECT_EQ(ArcDirectory.entryCount, 1u);
  // A built directory is not supplemented from the game's own archives on disk, so a member of an
  // archive added later stays unknown.
  EXPECT_EQ(Find("b").offset, -1);
  extraArchiveFolder = "extra";
  // Restoring the run defaults empties the archive folder but leaves the extra folder as it was
  // set.
  ArchiveRunDefaults();
  EXPECT_EQ(archiveFolder, "");
  EXPECT_EQ(extraArchiveFolder, "extra");
}

TEST_F(ArchiveTest, LookupFindsItsEntryAmongSixtyFiveThousand) {
  std::vector<QxaMember> members;
  for (int i = 0; i < 65534; ++i) {
    members.push_back(StoredMember("cg\\e" + std::to_string(i) + ".bmp", std::to_string(i)));
  }
  // The same name again at the very end, 65527 entries after its first:
  // the first must still win.
  members.push_back(StoredMember("CG\\E7.bmp", "late"));
  WriteArchive("arc.qxa", members);
  BuildArcDirectory();
  // The 65534 distinct names and the repeated one make 65535 entries, the largest count sixteen
  // bits can hold.
  ASSERT_EQ(ArcDirectory.entryCount, 65535u);
  // The samples take both ends and the middle of the entries, and 7 is the name stored twice,
  // which must give "7" and not "late".
  for (int i : {0, 1, 7, 4095, 65533}) {
    const ArcEntryInfo e = Find("CG/E" + std::to_string(i) + ".BMP");
    ASSERT_GE(e.offset, 0) << i;
    EXPECT_EQ(ReadMember(e), std::to_string(i));
  }
  EXPECT_EQ(Find("cg/e65534.bmp").offset, -1);
}

#ifdef VELM_PACK_TOOL
TEST_F(ArchiveTest, PackerToolWritesEveryKind) {
  Write("in/Title.OGG", "OggS and more");
  Write("in/room.bmp", std::string(5000, 'r') + "BM" + std::string(300, '\x01'));
  // The explicit length of 18, two rows of three pixels at three bytes each, is needed because the
  // pixel data holds a zero byte that would otherwise end the string.
  Write("in/face.ppm", std::string("P6\n# face\n3 2\n255\n") +
                           std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0\xd0\xe0\xf0\xff\x00\x11", 18));
  const std::string command = std::string(VELM_PACK_TOOL) +
                              " -L 3 -o arc.qxa stored:BGM/Title.OGG=in/Title.OGG lzss:bg/Room.bmp=in/room.bmp "
                              "spb:cg/face.spb=in/face.ppm";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The tool was told to write three leading bytes, so both switches must be on before the
  // directory is built, or its header would be read from the wrong place.
  ArchivePrefix.oneByte = ArchivePrefix.twoBytes = 1;
  BuildArcDirectory();
  const ArcEntryInfo ogg = Find("bgm\\title.ogg");
  EXPECT_EQ(ogg.kind, 0);
  EXPECT_EQ(ReadMember(ogg), "OggS and more");
  const ArcEntryInfo bmp = Find("BG\\ROOM.BMP");
  EXPECT_EQ(bmp.kind, 2);
  // 5000 + 2 + 300 bytes went in. The long runs of equal bytes are what keep the packed length
  // below 1000.
  EXPECT_EQ(bmp.length, 5302);
  EXPECT_LT(bmp.packedLength, 1000);
  EXPECT_TRUE(DecodeMemberToMemory(bmp, bmp.length) == test::ReadFile("in/room.bmp"));
  const ArcEntryInfo spb = Find("cg/face.spb");
  EXPECT_EQ(spb.kind, 1);
  ASSERT_TRUE(OpenArchiveMember(spb));
  DecodedPicture picture;
  ASSERT_TRUE(DecodeSpbStream(picture, spb.packedLength));
  CloseArchiveInput();
  EXPECT_EQ(picture.width, 3);
  EXPECT_EQ(picture.height, 2);
  // Bottom-up BGR: the PPM's second row first, red and blue swapped.
  const std::string bottom("\xc0\xb0\xa0\xf0\xe0\xd0\x11\x00\xff", 9);
  const std::string top = "\x30\x20\x10\x60\x50\x40\x90\x80\x70";
  // Three pixels take 9 bytes and each row is padded to a multiple of four, so three zero bytes
  // follow both rows and the picture holds 24 bytes.
  EXPECT_EQ(std::string(picture.bits.begin(), picture.bits.end()),
            bottom + std::string(3, '\0') + top + std::string(3, '\0'));
  // An argument without `=` names no source file, and the tool must report that through a nonzero
  // exit status.
  EXPECT_NE(std::system((std::string(VELM_PACK_TOOL) + " -o x.qxa noequals 2>/dev/null").c_str()), 0);
}
#endif

}  // namespace
}  // namespace velm
