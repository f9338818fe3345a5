/*
 * Checks the LZSS decoder on hand-built bit streams, encoder output and random bytes, reading from
 * a buffer, from an archive member into memory, and from a member into a file. Expected bytes come
 * from literal strings, from the input of a round trip, or from ReferenceLzss, a separate reader
 * run on the same packed bytes. The member tests write arc.qxa into the fixture's temporary
 * folder, find the entry by name and open it before each decode. Member decodes share the global
 * LzssState and archive input, so some tests run them back to back to show that nothing carries
 * over.
 */
#include <random>

#include "archive_fixture.h"
#include "archive_reference.h"

namespace velm {
namespace {

using test::ArchiveTest;

// Spaces in the string only separate fields and produce no bits. The last byte is filled up with
// padBit: "1 01000001" is 9 bits and gives A0 80 with zeros as padding, A0 FF with ones.
std::string Bits(std::string_view zerosAndOnes, int padBit = 0) {
  pack::BitWriter w;
  w.PutString(zerosAndOnes);
  return w.Finish(padBit);
}

// The result is cut to the count the decoder returns, so comparing it with a string checks the
// length as well as the bytes.
std::string DecodeBuffer(const std::string& packed, size_t capacity) {
  std::string out(capacity, '\0');
  out.resize(LzssDecodeBuffer(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(),
                              reinterpret_cast<uint8_t*>(out.data()), capacity));
  return out;
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// One stream with its decoded text. The table feeds both the buffer test and the archive test.
struct BitCase {
  // Also the member's name in the archive test, so it must be unique within the table.
  const char* what;
  const char* bits;
  int padBit;
  // A std::string rather than a C string, because several results contain zero bytes.
  std::string expected;
};

// Items: literal "1 bbbbbbbb", match "0 pppppppp cccc" (c + 2 bytes from ring p).
const BitCase kBitCases[] = {
    {"nothing", "", 0, ""},
    {"one literal", "1 01000001", 0, "A"},
    {"literal with high bit", "1 11111111 1 10000000", 0, "\xff\x80"},
    {"first match at ring 0: spaces", "0 00000000 0000", 0, "  "},
    {"longest match at ring 0", "0 00000000 1111", 0, Repeat(' ', 17)},
    {"match at 250 wraps: zeros 250..255, then spaces 0..10", "0 11111010 1111", 0, Repeat('\0', 6) + Repeat(' ', 11)},
    {"match at 255 count 1", "0 11111111 0001", 0, std::string("\0  ", 3)},
    {"first match at 239 reads the cleared bytes", "0 11101111 0000", 0, std::string(2, '\0')},
    {"literal then a match at 239 repeats it", "1 01011000 0 11101111 0000", 0, "XXX"},
    {"overlapping longest match repeats the last byte 17 times", "1 01011000 0 11101111 1111", 0, Repeat('X', 18)},
    {"match reading bytes written by an earlier match", "1 01100001 1 01100010 0 11101111 0010", 0, "ababab"},
    {"ones as padding cannot make a literal", "1 01000001", 1, "A"},
    {"zeros as padding cannot make a match", "1 01000001 1 01000010 1 01000011", 0, "ABC"},
    {"thirteen zero bits are a match, not padding", "1 01000001 0000000000000", 0, "A  "},
};

TEST(Lzss, HandBuiltStreamsDecodeAsTheRingSays) {
  for (const BitCase& c : kBitCases) {
    const std::string packed = Bits(c.bits, c.padBit);
    // The longest expected text is 18 bytes, so a capacity of 1000 never cuts the output and only
    // the end of the packed bytes stops the decoder.
    EXPECT_EQ(DecodeBuffer(packed, 1000), c.expected) << c.what;
    EXPECT_EQ(test::ReferenceLzss(packed), c.expected) << c.what;
  }
}

TEST_F(ArchiveTest, BothFormsDecodeArchivedMembersAlike) {
  std::vector<pack::QxaMember> members;
  for (const BitCase& c : kBitCases) {
    // The last value is the unpacked length stored in the directory entry.
    members.push_back({c.what, pack::kLzss, Bits(c.bits, c.padBit), uint32_t(c.expected.size())});
  }
  WriteArchive("arc.qxa", members);
  for (const BitCase& c : kBitCases) {
    ArcEntryInfo e = Find(c.what);
    // Find drops the result of the lookup, so the kind is asserted before the entry is used for
    // decoding.
    ASSERT_EQ(e.kind, 2) << c.what;
    EXPECT_EQ(DecodeMemberToMemory(e, 1000), c.expected) << c.what;
    EXPECT_EQ(DecodeMemberToFile(e), c.expected) << c.what;
  }
}

TEST_F(ArchiveTest, PackedLengthCutsAnItemAndKeepsOffTheNextMember) {
  // Two literals need 18 bits, three bytes; the entry says two. The next
  // member's bytes would complete the item if the reader ran on.
  const std::string packed = Bits("1 01000001 1 01000010");
  ASSERT_EQ(packed.size(), 3u);
  const std::string tail = packed.substr(2) + Bits("1 01000011");
  // All three entries start at offset 0 and differ in packed length. "cut" has 16 bits: 9 make the
  // literal A, and the 7 left are too few for the 9 that B needs, so B must be dropped.
  pack::QxaEntry cut{"cut", pack::kLzss, 0, 2, 2};
  pack::QxaEntry whole{"whole", pack::kLzss, 0, 3, 2};
  pack::QxaEntry zero{"zero", pack::kLzss, 0, 0, 0};
  std::vector<pack::QxaEntry> entries{cut, whole, zero};
  Write("arc.qxa", pack::WriteQxaRaw(entries, pack::DirectorySize(entries), packed + tail));
  EXPECT_EQ(DecodeMemberToMemory(Find("cut"), 100), "A");
  EXPECT_EQ(DecodeMemberToFile(Find("cut")), "A");
  EXPECT_EQ(DecodeMemberToMemory(Find("whole"), 100), "AB");
  EXPECT_EQ(DecodeMemberToMemory(Find("zero"), 100), "");
  EXPECT_EQ(DecodeMemberToFile(Find("zero")), "");
  // The decodes above did consume input, so a count of 0 also shows that the counter starts again
  // with each decode.
  EXPECT_EQ(LzssState.byteCount, 0);  // a packed length of 0 consumes nothing
  // The buffer form is cut the same way.
  EXPECT_EQ(DecodeBuffer(packed.substr(0, 2), 100), "A");
}

TEST_F(ArchiveTest, MemoryFormStopsAtItsCapacityInsideAMatch) {
  // 1 literal, a match of 15 + 2 = 17 bytes and 2 literals make 20 bytes.
  const std::string expected = "X" + Repeat('X', 17) + "YZ";
  const std::string packed = Bits("1 01011000 0 11101111 1111 1 01011001 1 01011010");
  WriteArchive("arc.qxa", {{"m", pack::kLzss, packed, uint32_t(expected.size())}});
  const ArcEntryInfo e = Find("m");
  // The match fills output bytes 1 to 17: capacities 2, 5 and 17 stop inside it, 1 and 18 stop at
  // its edges, 19 falls between Y and Z, and 21 and 100 leave room unused.
  for (int64_t capacity : {0, 1, 2, 5, 17, 18, 19, 20, 21, 100}) {
    // Guard bytes past the capacity must survive.
    std::string buffer(size_t(capacity) + 8, '\xAA');
    ASSERT_TRUE(OpenArchiveMember(e));
    int64_t n = LzssDecodeToMemoryCounted(reinterpret_cast<uint8_t*>(buffer.data()), e.packedLength, capacity);
    CloseArchiveInput();
    const size_t want = std::min<size_t>(size_t(capacity), expected.size());
    EXPECT_EQ(n, int64_t(want)) << capacity;
    EXPECT_EQ(buffer.substr(0, want), expected.substr(0, want)) << capacity;
    EXPECT_EQ(buffer.substr(want), std::string(buffer.size() - want, '\xAA')) << capacity;
  }
}

TEST_F(ArchiveTest, AMemberDecodesTheSameWhateverWasDecodedBefore) {
  // "first" leaves other bytes at ring 239..255, and a decode cut by its
  // capacity stops in the middle of a byte; "second" starts with a match
  // at 239 and must still read zeros from a byte boundary.
  const std::string first = pack::LzssEncode("0123456789abcdefghijklmnopqrstuvwxyz");
  // A match at 239 with count field 1 copies 1 + 2 = 3 bytes, which are zeros only if the ring was
  // set up afresh; then comes the literal A.
  const std::string second = Bits("0 11101111 0001 1 01000001");
  const std::string secondText = std::string(3, '\0') + "A";
  WriteArchive("arc.qxa", {{"first", pack::kLzss, first, 36}, {"second", pack::kLzss, second, 4}});
  const ArcEntryInfo a = Find("first"), b = Find("second");
  EXPECT_EQ(DecodeMemberToMemory(b, 100), secondText);
  EXPECT_EQ(DecodeMemberToMemory(a, 100), "0123456789abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(DecodeMemberToMemory(b, 100), secondText);
  EXPECT_EQ(DecodeMemberToFile(a), "0123456789abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(DecodeMemberToFile(b), secondText);
  EXPECT_EQ(DecodeMemberToMemory(a, 3), "012");
  EXPECT_EQ(DecodeMemberToMemory(b, 100), secondText);
}

TEST_F(ArchiveTest, ReadBitsStopsAtThePackedLength) {
  // The file holds bare bytes and no directory, because this test opens it directly and drives the
  // bit reader by hand.
  Write("arc.qxa", "\xA5\x0F\xFF");
  ASSERT_TRUE(OpenArcFile(archiveInFile, "ARC.QXA", "rb"));
  LzssState.Reset();
  // Allows A5 and 0F but not FF, although the file has all three.
  LzssState.inputLimit = 2;
  EXPECT_EQ(LzssReadBits(0), 0);
  EXPECT_EQ(LzssReadBits(-3), 0);
  EXPECT_EQ(LzssReadBits(4), 0xA);
  // Spans two bytes: the low half of A5 and the high half of 0F give 0x50.
  EXPECT_EQ(LzssReadBits(8), 0x50);
  EXPECT_EQ(LzssReadBits(4), 0xF);
  EXPECT_EQ(LzssReadBits(1), -1);  // a third byte is past the limit
  // Drops the bit position and byte count of the first half, which had used up its limit.
  LzssState.Reset();
  LzssState.inputLimit = 10;
  // Leaves a single byte, FF, before the end of the file, so now the file runs out well before the
  // limit of 10.
  archiveInFile.Seek(2);
  EXPECT_EQ(LzssReadBits(9), -1);  // the file ends first; the 8 bits are lost
  EXPECT_EQ(LzssReadBits(1), -1);
  CloseArchiveInput();
}

// Data of the kinds games pack: pictures with runs and gradients, text, noise.
std::vector<std::string> RoundTripInputs() {
  // The fixed seed gives the same inputs on every run, so a failing name such as "7-2" can be
  // reproduced.
  std::mt19937 rng(12345);
  std::vector<std::string> inputs{"", "a", "ab", Repeat(' ', 300), Repeat('\0', 300), Repeat('q', 100000)};
  std::string noise(70000, '\0');
  for (char& c : noise) c = char(rng());
  inputs.push_back(noise);
  std::string picture;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      // The base value changes every 7 pixels and every 5 rows and wraps at 256: at x = 639, y =
      // 199 it is (91 + 39) * 3 = 390, stored as 134. About one pixel in four gets 0 to 2 added,
      // which breaks up the repeats.
      uint8_t v = uint8_t((x / 7 + y / 5) * 3 + (rng() % 4 == 0 ? rng() % 3 : 0));
      picture += char(v);
      picture += char(v / 2);
      picture += char(255 - v);
    }
  }
  inputs.push_back(picture);
  std::string text;
  while (text.size() < 50000) text += "the quick brown fox jumps over the lazy dog " + std::to_string(rng() % 1000);
  inputs.push_back(text);
  return inputs;
}

TEST_F(ArchiveTest, EncoderRoundTripsThroughBothForms) {
  const std::vector<std::string> inputs = RoundTripInputs();
  // The decoder is never told which options packed a member, so all four variants of an input must
  // read back the same.
  const pack::LzssOptions options[] = {{}, {true, true, 256}, {false, false, 256}, {false, true, 4}};
  std::vector<pack::QxaMember> members;
  for (size_t i = 0; i < inputs.size(); ++i) {
    for (size_t o = 0; o < std::size(options); ++o) {
      members.push_back(pack::LzssMember(std::to_string(i) + "-" + std::to_string(o), inputs[i], options[o]));
    }
  }
  WriteArchive("arc.qxa", members, 3);
  // Set before the first Find, so that the lookup allows for the 3 leading bytes written above.
  // The fixture resets it after the test.
  ArchivePrefix.oneByte = ArchivePrefix.twoBytes = 1;
  for (size_t i = 0; i < inputs.size(); ++i) {
    for (size_t o = 0; o < std::size(options); ++o) {
      const std::string name = std::to_string(i) + "-" + std::to_string(o);
      const ArcEntryInfo e = Find(name);
      // Asserted first because the stored length serves as the capacity and the buffer size below.
      ASSERT_EQ(e.length, int64_t(inputs[i].size())) << name;
      EXPECT_TRUE(DecodeMemberToMemory(e, e.length) == inputs[i]) << name;
      EXPECT_TRUE(DecodeMemberToFile(e) == inputs[i]) << name;
      // The image loader's buffer: length + 20 bytes, capacity = length.
      std::string buffer(size_t(e.length) + 20, '\x5A');
      ASSERT_TRUE(OpenArchiveMember(e));
      LzssDecodeToMemory(reinterpret_cast<uint8_t*>(buffer.data()), e.packedLength, e.length);
      CloseArchiveInput();
      EXPECT_TRUE(buffer.substr(0, inputs[i].size()) == inputs[i]) << name;
      EXPECT_EQ(buffer.substr(inputs[i].size()), std::string(20, '\x5A')) << name;
    }
  }
}

TEST(Lzss, DecoderAgreesWithThePlainReaderOnRandomStreams) {
  std::mt19937 rng(777);
  for (int round = 0; round < 300; ++round) {
    std::string packed(size_t(rng() % 2000), '\0');
    // Mostly matches or mostly literals, as real and hostile members are.
    const unsigned literalBias = rng() % 3;
    // The flag bit is 0 for a match and 1 for a literal. Masking with 0x77 clears two bits in each
    // byte and favours matches; or-ing 0x88 sets the same two and favours literals.
    for (char& c : packed) c = char(literalBias == 0 ? rng() & 0x77 : literalBias == 1 ? rng() | 0x88 : rng());
    // At most 1999 bytes hold 1230 matches of 17 bytes, about 20900 bytes of output, so 100000
    // never cuts the stream, while the small capacities often do.
    const size_t capacity = rng() % 3 == 0 ? size_t(rng() % 5000) : 100000;
    std::string out(capacity + 64, '\xC3');
    const size_t n = LzssDecodeBuffer(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(),
                                      reinterpret_cast<uint8_t*>(out.data()), capacity);
    const std::string expected = test::ReferenceLzss(packed, capacity);
    ASSERT_EQ(n, expected.size()) << round;
    ASSERT_TRUE(out.substr(0, n) == expected) << round;
    ASSERT_EQ(out.substr(n), std::string(out.size() - n, '\xC3')) << round;
  }
}

// Near matches (periods under 8 bytes) are built from the last output bytes
// the decoder keeps in a register: every way of reaching one (after a far
// match, single literals, runs of six literals, other near matches, short
// and long) must give what the plain reader gives.
TEST(Lzss, NearMatchesAfterEveryKindOfItemAgreeWithThePlainReader) {
  std::mt19937 rng(4242);
  for (int round = 0; round < 200; ++round) {
    pack::BitWriter bits;
    // Counts the output bytes so far. It gives the ring position for each match and, at the end,
    // the exact capacity.
    size_t pos = 0;
    const int items = 200 + int(rng() % 3000);
    for (int i = 0; i < items; ++i) {
      const unsigned kind = rng() % 10;
      if (kind < 3) {
        // A run of literals, often six or more in a row.
        for (unsigned k = 1 + rng() % 9; k > 0; --k, ++pos) {
          bits.Put(1, 1);
          bits.Put(rng() & 0xFF, 8);
        }
        continue;
      }
      // Half of the items are near matches at distance 1 to 7, a fifth are far ones at 8 to 256.
      // Distance 256 is the whole ring, the oldest byte still held.
      const unsigned dist = kind < 8 ? 1 + rng() % 7 : 8 + rng() % 249;
      const unsigned len = 2 + rng() % 16;
      bits.Put(0, 1);
      // Turns a distance back into a ring position modulo 256. With nothing written yet, distance
      // 250 gives 239 - 250 = -11, which is 245, so early matches may read the ring's starting
      // contents.
      bits.Put(unsigned(kLzssFirstWrite + pos - dist) & 0xFF, 8);
      bits.Put(len - 2, 4);
      pos += len;
    }
    const std::string packed = bits.Finish();
    std::string out(pos + 64, '\xC3');
    const size_t n = LzssDecodeBuffer(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(),
                                      reinterpret_cast<uint8_t*>(out.data()), pos);
    const std::string expected = test::ReferenceLzss(packed, pos);
    ASSERT_EQ(n, expected.size()) << round;
    ASSERT_TRUE(out.substr(0, n) == expected) << round;
  }
}

}  // namespace
}  // namespace velm
