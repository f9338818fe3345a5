/*
 * Checks the SPB picture decoder on bit streams written by hand, packed by SpbEncode or filled at
 * random, read from a buffer, a loose file or an archive member. A stream is a 16-bit width and
 * height, then a blue, a green and a red plane, each holding an 8-bit first value and groups that
 * cover four pixels. Planes follow one another without byte alignment, so a group read with the
 * wrong number of bits also upsets the planes after it. Results are compared as whole buffers,
 * stored bottom row first, or pixel by pixel through At.
 */
#include <random>

#include "archive_fixture.h"
#include "archive_reference.h"

namespace velm {
namespace {

using test::ArchiveTest;

// The picture comes back whether or not decoding succeeded. Callers that pass no ok pointer must
// check its size before reading pixels with At.
DecodedPicture Decode(const std::string& bytes, bool* ok = nullptr) {
  DecodedPicture p;
  bool decoded = DecodeSpbBuffer(p, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (ok) *ok = decoded;
  return p;
}

// Channel c (0 blue, 1 green, 2 red) of pixel (x, y), y counted from the top.
int At(const DecodedPicture& p, int x, int y, int c) {
  // Rows are rounded up to a multiple of 4 bytes: width 3 needs 9 and takes 12.
  const size_t stride = (size_t(p.width) * 3 + 3) & ~size_t(3);
  // The top row is stored last. In a 3 x 2 picture, red of pixel (1, 0) is at 1 * 12 + 3 + 2 = 17.
  return p.bits[size_t(p.height - 1 - y) * stride + size_t(x) * 3 + size_t(c)];
}

// Four bytes, high byte first: Header(2, 1) is 00 02 00 01. Used alone, it makes a stream that
// ends before its first plane.
std::string Header(int w, int h) {
  pack::BitWriter b;
  b.Put(uint32_t(w), 16);
  b.Put(uint32_t(h), 16);
  return b.Finish();
}

// A picture from a header and hand-written planes.
std::string Spb(int w, int h, std::string_view planeBits, int padBit = 0) {
  pack::BitWriter b;
  b.Put(uint32_t(w), 16);
  b.Put(uint32_t(h), 16);
  b.PutString(planeBits);
  return b.Finish(padBit);
}

TEST(Spb, TwoByTwoOfOneColourIsOneEmptyGroupPerPlane) {
  // 8 bits of 0x40 and k = 0 covering (1,0), (1,1), (0,1) and one surplus.
  const std::string plane = "01000000 000 ";
  // Each plane is 11 bits, so green starts at bit 3 of a byte and red at bit 6.
  const std::string bytes = Spb(2, 2, plane + plane + plane);
  EXPECT_EQ(bytes.size(), 9u);  // 32 + 3 * 11 bits
  const DecodedPicture p = Decode(bytes);
  ASSERT_EQ(p.width, 2);
  ASSERT_EQ(p.height, 2);
  // Rows of 6 bytes padded to 8.
  const std::string row = std::string(6, '\x40') + std::string(2, '\0');
  // Compares the padding too, which the decoder must leave as zeros.
  EXPECT_EQ(std::string(p.bits.begin(), p.bits.end()), row + row);
}

// One blue group for a 5 x 1 picture, with the value before it and the four running values after
// it.
struct FieldCase {
  const char* what;
  const char* group;  // code, width bit when k = 7, four fields
  uint8_t first;
  uint8_t values[4];
};

// Codes 1 to 6 give fields of m = code + 2 bits; code 7 takes one more bit to choose 1 or 2, and
// code 0 has no fields. Below 8 bits an odd v adds (v + 1) / 2 and an even v subtracts v / 2,
// modulo 256. For example, 3 followed by v = 14 gives 3 - 7 = -4, stored as 252.
TEST(Spb, FieldsChangeTheCurrentValue) {
  const FieldCase cases[] = {
      {"m = 2: 1 adds 1, 2 subtracts 1, 3 adds 2, 0 keeps", "111 1 01 10 11 00", 100, {101, 100, 102, 102}},
      {"m = 1: 1 adds 1", "111 0 1 0 1 1", 10, {11, 11, 12, 13}},
      {"m = 3: 7 adds 4, 6 subtracts 3", "001 111 110 000 101", 100, {104, 101, 101, 104}},
      {"250 + 8 wraps to 2 (m = 4, v = 15)", "010 1111 0000 0001 1110", 250, {2, 2, 3, 252}},
      {"m = 7 reaches +64 and -63", "101 1111111 1111110 0000000 0000001", 0, {64, 1, 1, 2}},
      {"m = 8 sets the value", "110 00000000 11111111 10000000 00000001", 77, {0, 255, 128, 1}},
      {"k = 0 repeats", "000", 33, {33, 33, 33, 33}},
  };
  for (const FieldCase& c : cases) {
    // 5 x 1: the first pixel and one group; the other planes are zero.
    std::string plane0;
    // Writes the first value as eight binary digits, highest bit first, as the plane expects.
    for (int i = 7; i >= 0; --i) plane0 += char('0' + ((c.first >> i) & 1));
    const std::string rest = "00000000 000 ";
    const DecodedPicture p = Decode(Spb(5, 1, plane0 + " " + c.group + " " + rest + rest));
    ASSERT_EQ(p.width, 5) << c.what;
    EXPECT_EQ(At(p, 0, 0, 0), c.first) << c.what;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(At(p, i + 1, 0, 0), c.values[i]) << c.what << " " << i;
    // Green is read straight after the blue group, so it stays 0 when that group has used exactly
    // its own bits.
    EXPECT_EQ(At(p, 4, 0, 1), 0) << c.what;
  }
}

TEST(Spb, SerpentineOrderAndSurplusFieldsOfTheLastGroup) {
  // 3 x 2: (1,0), (2,0), (2,1), (1,1), (0,1); the second group's last three
  // fields are surplus but still read, so the next plane starts after them.
  const std::string blue = "00000000 110 00000001 00000010 00000011 00000100 110 00000101 11111111 11111111 11111111";
  // Five pixels after the first need two groups even when both are empty; both keep the value 10.
  const std::string green = "00001010 000 000";
  const std::string red = "00010100 110 00010101 00010110 00010111 00011000 110 00011001 00000000 00000000 00000000";
  const DecodedPicture p = Decode(Spb(3, 2, blue + green + red));
  ASSERT_EQ(p.width, 3);
  // The visit order, right along the top row and back along the next. Blue was written as 0 to 5
  // and red as 20 to 25, so the index is also the expected value.
  const int order[6][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(At(p, order[i][0], order[i][1], 0), i) << i;
    EXPECT_EQ(At(p, order[i][0], order[i][1], 1), 10) << i;
    EXPECT_EQ(At(p, order[i][0], order[i][1], 2), 20 + i) << i;
  }
}

TEST(Spb, OnePixelWideGoesDownTheColumn) {
  // Five pixels follow the first, so the second group holds one real field and three surplus ones.
  const std::string plane = "00000001 110 00000010 00000011 00000100 00000101 110 00000110 00000000 00000000 00000000";
  const DecodedPicture p = Decode(Spb(1, 6, plane + plane + plane));
  ASSERT_EQ(p.height, 6);
  // Red is the last plane read, so a wrong bit count in blue or green would show here as well.
  for (int y = 0; y < 6; ++y) EXPECT_EQ(At(p, 0, y, 2), y + 1) << y;
}

TEST(Spb, ASinglePixelStillReadsOneGroupPerPlane) {
  // The visit order has passed the last row only after a group, so each
  // plane of a 1 x 1 picture reads one whose four values are surplus.
  const struct {
    const char* what;
    const char* planes;
  } cases[] = {
      {"empty groups", "00000001 000  00000010 000  00000011 000"},
      {"8-bit groups", "00000001 110 11111111 11111111 11111111 11111111  00000010 110 00000000 00000000 00000000 "
                       "00000000  00000011 110 10101010 10101010 10101010 10101010"},
      {"1- and 2-bit groups", "00000001 111 0 1 1 1 1  00000010 111 1 11 11 11 11  00000011 010 1111 1111 1111 1111"},
  };
  for (const auto& c : cases) {
    // If the surplus group were skipped, its bits would be taken for the next first value: with
    // empty groups, green would read 00000000 instead of 2.
    const std::string bytes = Spb(1, 1, c.planes);
    bool ok = false;
    const DecodedPicture one = Decode(bytes, &ok);
    ASSERT_TRUE(ok) << c.what;
    // Three colour bytes and one padding byte. The length is given because the string holds a
    // zero.
    EXPECT_EQ(std::string(one.bits.begin(), one.bits.end()), std::string("\x01\x02\x03\x00", 4)) << c.what;
    DecodedPicture ref;
    ASSERT_TRUE(test::ReferenceSpb(bytes, ref));
    EXPECT_EQ(ref.bits, one.bits) << c.what;
  }
  // What the packer writes for one pixel reads back.
  pack::RgbImage pixel{1, 1, std::string("\x0A\x14\x1E", 3)};
  const std::string packed = pack::SpbEncode(pixel);
  EXPECT_EQ(packed.size(), 9u);  // 32 + 3 * (8 + 3) bits
  const DecodedPicture back = Decode(packed);
  EXPECT_EQ(std::string(back.bits.begin(), back.bits.end()), std::string("\x0A\x14\x1E\x00", 4));
}

TEST(Spb, AShortStreamReadsOnesToTheEnd) {
  // 2 x 1 with only the first blue value: the rest reads k = 7, m = 2, v = 3
  // (+2), and first values of 0xFF.
  const DecodedPicture p = Decode(Header(2, 1) + "\x10");
  ASSERT_EQ(p.width, 2);
  EXPECT_EQ(At(p, 0, 0, 0), 0x10);
  EXPECT_EQ(At(p, 1, 0, 0), 0x12);
  for (int c : {1, 2}) {
    EXPECT_EQ(At(p, 0, 0, c), 0xFF);
    // 0xFF + 2 is 257, which wraps to 1.
    EXPECT_EQ(At(p, 1, 0, c), 0x01);
  }
  DecodedPicture ref;
  ASSERT_TRUE(test::ReferenceSpb(Header(2, 1) + "\x10", ref));
  EXPECT_EQ(ref.bits, p.bits);
}

TEST(Spb, EmptyOrOversizedPicturesAreFailedLoads) {
  struct Case {
    std::string bytes;
    bool ok;
  };
  // The two accepted headers carry no plane data at all: a missing stream reads as ones and is not
  // an error, so only the size decides. At width 65535, 1366 is the first height over the limit,
  // as 1365 rows take 268369920 of the 268435456 bytes allowed.
  const Case cases[] = {
      {Header(0, 5), false},        {Header(5, 0), false},
      {Header(0, 0), false},        {"", false},  // 65535 x 65535 of ones
      {Header(65535, 1366), false},               // 196608 * 1366 bytes > 256 MiB
      {Header(65535, 1), true},     {Header(1, 65535), true},
  };
  for (const Case& c : cases) {
    bool ok = true;
    DecodedPicture p = Decode(c.bytes, &ok);
    EXPECT_EQ(ok, c.ok) << c.bytes.size();
    if (!ok) {
      // A failed load must leave no partial size or pixels behind.
      EXPECT_TRUE(p.bits.empty() && p.width == 0 && p.height == 0);
    }
  }
}

// Lays the pixels out as the decoder should, the inverse of At, so that whole buffers can be
// compared.
DecodedPicture ToPicture(const pack::RgbImage& img) {
  DecodedPicture p;
  p.width = img.width;
  p.height = img.height;
  const size_t stride = (size_t(img.width) * 3 + 3) & ~size_t(3);
  // Filling with zeros also sets the padding bytes, which the loops below never write.
  p.bits.assign(stride * size_t(img.height), 0);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      for (int c = 0; c < 3; ++c)
        p.bits[size_t(img.height - 1 - y) * stride + size_t(x) * 3 + size_t(c)] = img.at(x, y, c);
    }
  }
  return p;
}

pack::RgbImage RandomImage(std::mt19937& rng, int w, int h) {
  pack::RgbImage img{w, h, std::string(size_t(w) * size_t(h) * 3, '\0')};
  // Style 0 is noise, style 1 a gradient with a little noise, and the last a checkerboard of 8 x 8
  // squares with values 0 and 200. Values past 255 wrap when stored.
  const int style = int(rng() % 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        int v = style == 0   ? int(rng())
                : style == 1 ? x * 2 + y * 3 + c * 50 + int(rng() % 5)
                             : (x / 8 + y / 8) % 2 * 200;
        img.at(x, y, c) = uint8_t(v);
      }
    }
  }
  return img;
}

TEST_F(ArchiveTest, SpbRoundTripsFromMemoryFilesAndArchives) {
  std::mt19937 rng(4103);
  // The widths cover every row padding from 0 to 3 bytes, and the pixel counts leave different
  // numbers of surplus fields in the last group.
  const int sizes[][2] = {{1, 1}, {1, 2}, {1, 7}, {2, 1}, {7, 1}, {2, 2}, {3, 5}, {4, 4}, {5, 3}, {64, 33}, {97, 61}};
  std::vector<pack::QxaMember> members;
  std::vector<pack::RgbImage> images;
  for (const auto& s : sizes) {
    for (int round = 0; round < 3; ++round) {
      images.push_back(RandomImage(rng, s[0], s[1]));
      // Named after the push, so images[0] is "p1"; the loop below relies on this with i + 1.
      members.push_back(pack::SpbMember("p" + std::to_string(images.size()), images.back()));
      // A neighbour of other bytes, which the stream form must not read.
      members.push_back(pack::StoredMember("gap" + std::to_string(images.size()), std::string(64, '\0')));
    }
  }
  WriteArchive("arc.qxa", members);
  for (size_t i = 0; i < images.size(); ++i) {
    const std::string name = "p" + std::to_string(i + 1);
    const DecodedPicture want = ToPicture(images[i]);
    const std::string bytes = pack::SpbEncode(images[i]);
    EXPECT_TRUE(Decode(bytes).bits == want.bits) << name;
    DecodedPicture ref;
    ASSERT_TRUE(test::ReferenceSpb(bytes, ref));
    EXPECT_TRUE(ref.bits == want.bits) << name;
    Write(name + ".spb", bytes);
    DecodedPicture fromFile;
    // The file was written with a small-letter extension, so this also checks that names match
    // regardless of case.
    ASSERT_TRUE(DecodeSpbFile(fromFile, name + ".SPB")) << name;
    EXPECT_TRUE(fromFile.bits == want.bits) << name;
    const ArcEntryInfo e = Find(name);
    ASSERT_TRUE(OpenArchiveMember(e));
    DecodedPicture fromArchive;
    // Reads from the archive input that OpenArchiveMember has just placed at the member, so the
    // open must come first and the close after.
    ASSERT_TRUE(DecodeSpbStream(fromArchive, e.packedLength)) << name;
    CloseArchiveInput();
    EXPECT_EQ(fromArchive.width, images[i].width);
    EXPECT_EQ(fromArchive.height, images[i].height);
    EXPECT_TRUE(fromArchive.bits == want.bits) << name;
  }
  DecodedPicture none;
  EXPECT_FALSE(DecodeSpbFile(none, "missing.spb"));
}

TEST_F(ArchiveTest, TheStreamFormStopsAtThePackedLength) {
  // The member is cut after the blue plane's first value; the zeros that
  // follow in the archive must read as the end of the stream (ones).
  const std::string bytes = Header(2, 1) + "\x10";
  std::vector<pack::QxaEntry> entries{{"cut.spb", pack::kSpb, 0, 5, 5}};
  Write("arc.qxa", pack::WriteQxaRaw(entries, pack::DirectorySize(entries), bytes + std::string(32, '\0')));
  const ArcEntryInfo e = Find("cut.spb");
  ASSERT_TRUE(OpenArchiveMember(e));
  DecodedPicture p;
  ASSERT_TRUE(DecodeSpbStream(p, e.packedLength));
  CloseArchiveInput();
  // The buffer form gets only the five bytes, so equal pictures mean the stream form took nothing
  // from the zeros behind them.
  EXPECT_EQ(p.bits, Decode(bytes).bits);
  // Had the zeros been read, green would be 0 here.
  EXPECT_EQ(At(p, 1, 0, 1), 0x01);
}

TEST(Spb, DecoderAgreesWithThePlainReaderOnRandomStreams) {
  std::mt19937 rng(99);
  for (int round = 0; round < 400; ++round) {
    const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 40);
    std::string bytes = Header(w, h);
    // From no plane data up to more than the picture can use, so some streams run out early and
    // others have bytes left over.
    const size_t n = rng() % (size_t(w) * size_t(h) * 4 + 8);
    // Three bytes in four keep at most two bits, one in each half, which makes zero bits and short
    // codes common; the rest are fully random.
    for (size_t i = 0; i < n; ++i) bytes += char(rng() % 4 ? rng() & (0x11 << (rng() % 4)) : rng());
    DecodedPicture fast, plain;
    // Sizes from 1 to 40 are neither empty nor too large, so both readers must accept every
    // stream, however short.
    ASSERT_TRUE(test::ReferenceSpb(bytes, plain));
    ASSERT_TRUE(DecodeSpbBuffer(fast, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(fast.bits == plain.bits) << round << " " << w << "x" << h;
  }
}

}  // namespace
}  // namespace velm
