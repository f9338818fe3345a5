/*
 * Builds small wave files as strings, tag by tag and length by length, and checks what the wave
 * reader makes of them. The helpers nest: a record goes into a chunk, chunks go into a RIFF body,
 * and a table pairs the finished bytes with the expected error and lengths. One test runs that
 * table through the in-memory parser and the file loader and holds the two results against each
 * other. The others check the record's separate fields and input that cannot be read at all.
 */
#include "sound/riff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace velm {
namespace {

// Low byte first, so 1017 (0x03F9) becomes F9 03. The braces build the string from a list of two
// chars, which keeps zero bytes: Le16(16) is 10 00 and still two long.
std::string Le16(uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// The basic record: tag, channels, rate, average bytes, block align, bits.
std::string Record(uint16_t tag, uint16_t channels = 1, uint32_t rate = 8000, uint16_t bits = 16) {
  // Bytes in one frame: mono 16-bit gives 1 * 16 / 8 = 2, and at 8000 frames a second the average
  // rate field becomes 16000.
  const uint16_t align = uint16_t(channels * bits / 8);
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
}
// The length is the body's true size and an odd body gets no pad byte, so the next tag follows
// directly. Cases that need a false length write the tag and length by hand.
std::string Chunk(const std::string& tag, const std::string& body) { return tag + Le32(uint32_t(body.size())) + body; }
// The size field covers the "WAVE" tag and the chunks but not the eight bytes before it, hence the
// 4.
std::string Riff(const std::string& chunks) { return "RIFF" + Le32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks; }

const std::string kPcmFmt = Chunk("fmt ", Record(kWaveTagPcm));
// Built from a C string, which ends at the first zero byte, so none of the eight samples bytes may
// be zero.
const std::string kSound = "\x01\x02\x03\x04\x05\x06\x07\x08";
// 18 bytes: the 16 basic ones and an extra size of 0. Cases cut it back with substr(0, 16) to
// attach an extra size of their own.
const std::string kMuLawRecord = Record(platform::kWaveTagMuLaw, 1, 8000, 8) + Le16(0);

struct Case {
  const char* what;
  std::string bytes;
  WaveError error;
  // The defaults serve the rows that expect an error, which leave out the tag and lengths.
  uint16_t tag = 0;
  // What the scan reports as the length, which may exceed the bytes there: a claim of 100 over 8
  // bytes stays 100 here and gives 8 in presentLength. A length of 0xFFFFFFFF is instead replaced
  // by the bytes present.
  int64_t dataLength = 0;
  int64_t presentLength = 0;
};

std::vector<Case> Cases() {
  const std::string data = Chunk("data", kSound);
  return {
      {"plain PCM file", Riff(kPcmFmt + data), WaveError::kNone, kWaveTagPcm, 8, 8},
      {"chunks before fmt are skipped", Riff(Chunk("LIST", "INFOfmdafm t") + kPcmFmt + Chunk("fact", "1234") + data),
       WaveError::kNone, kWaveTagPcm, 8, 8},
      {"no RIFF header is needed", kPcmFmt + data, WaveError::kNone, kWaveTagPcm, 8, 8},
      {"a mismatch before any match keeps looking", "xxfmt " + Le32(16) + Record(kWaveTagPcm) + data, WaveError::kNone,
       kWaveTagPcm, 8, 8},
      // The byte that breaks a partial match is not tried as a first letter:
      // "ffmt " holds no tag, so the fake record after it is passed over.
      {"ffmt is not fmt", Riff("ffmt " + Le32(18) + kMuLawRecord + kPcmFmt + data), WaveError::kNone, kWaveTagPcm, 8,
       8},
      {"ffmt alone is no format", Riff("ffmt " + Le32(16) + Record(kWaveTagPcm) + data), WaveError::kNoFormat},
      {"fmfmt alone is no format", "fmfmt " + Le32(16) + Record(kWaveTagPcm) + data, WaveError::kNoFormat},
      {"fmtfmt alone is no format", "fmtfmt " + Le32(16) + Record(kWaveTagPcm) + data, WaveError::kNoFormat},
      {"dadata is no data", Riff(kPcmFmt + "dadata" + Le32(8) + kSound), WaveError::kNoData},
      // The data scan starts after the record: "data" inside it is not the chunk.
      {"data inside the record is skipped",
       Riff(Chunk("fmt ", Record(platform::kWaveTagMuLaw, 1, 8000, 8) + Le16(8) + "data" + Le32(1)) + data),
       WaveError::kNone, platform::kWaveTagMuLaw, 8, 8},
      // Record sizes against the 146-byte buffer and the fields a tag needs.
      {"146-byte record", Riff(Chunk("fmt ", kMuLawRecord.substr(0, 16) + Le16(128) + std::string(128, 'e')) + data),
       WaveError::kNone, platform::kWaveTagMuLaw, 8, 8},
      {"146-byte PCM record ignores its tail", Riff(Chunk("fmt ", Record(kWaveTagPcm) + std::string(130, 'e')) + data),
       WaveError::kNone, kWaveTagPcm, 8, 8},
      {"147-byte record", Riff(Chunk("fmt ", kMuLawRecord.substr(0, 16) + Le16(129) + std::string(129, 'e')) + data),
       WaveError::kFormatTooLong},
      {"record length 0xFFFFFFFF", Riff("fmt " + Le32(0xFFFFFFFF) + kMuLawRecord + data), WaveError::kFormatTooLong},
      {"15-byte PCM record", Riff(Chunk("fmt ", Record(kWaveTagPcm).substr(0, 15)) + data), WaveError::kFormatTooShort},
      {"16-byte record of another tag", Riff(Chunk("fmt ", kMuLawRecord.substr(0, 16)) + data),
       WaveError::kFormatTooShort},
      {"extra size past the chunk", Riff(Chunk("fmt ", kMuLawRecord.substr(0, 16) + Le16(3) + "ab") + data),
       WaveError::kFormatTooShort},
      {"18-byte record of another tag", Riff(Chunk("fmt ", kMuLawRecord) + data), WaveError::kNone,
       platform::kWaveTagMuLaw, 8, 8},
      {"record cut short by the end", Riff("fmt " + Le32(16) + Record(kWaveTagPcm).substr(0, 10)), WaveError::kNoFormat},
      {"fmt length cut short", Riff("fmt " + Le16(16)), WaveError::kNoFormat},
      {"empty file", "", WaveError::kNoFormat},
      {"no data chunk", Riff(kPcmFmt + Chunk("LIST", "abcd")), WaveError::kNoData},
      {"data length cut short", Riff(kPcmFmt + "data" + Le16(8)), WaveError::kNoData},
      // The data length against what the file holds.
      {"data cut short keeps what is there", Riff(kPcmFmt + "data" + Le32(100) + kSound), WaveError::kNone, kWaveTagPcm,
       100, 8},
      {"streamed length takes the bytes present", Riff(kPcmFmt + "data" + Le32(0xFFFFFFFF) + kSound + "tail"),
       WaveError::kNone, kWaveTagPcm, 12, 12},
      {"zero data bytes", Riff(kPcmFmt + Chunk("data", "")), WaveError::kEmptyData},
      {"data length but no byte of it", Riff(kPcmFmt + "data" + Le32(50)), WaveError::kEmptyData},
      {"streamed with no byte", Riff(kPcmFmt + "data" + Le32(0xFFFFFFFF)), WaveError::kEmptyData},
      {"at the size limit", Riff(kPcmFmt + "data" + Le32(uint32_t(kMaxSoundBytes)) + kSound), WaveError::kNone,
       kWaveTagPcm, kMaxSoundBytes, 8},
      {"over the size limit", Riff(kPcmFmt + "data" + Le32(uint32_t(kMaxSoundBytes) + 1) + kSound),
       WaveError::kTooLarge},
      {"4 GiB claimed", Riff(kPcmFmt + "data" + Le32(0xFFFFFFFE) + kSound), WaveError::kTooLarge},
  };
}

// Every case through the memory reader and the file reader: both find the
// same record, and the file reader gives exactly the bytes present.
TEST(SoundRiff, ScanAndChunkTable) {
  test::TempDir dir;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    // Fresh results for each case, so values left by an earlier one cannot satisfy the checks.
    WaveLayout memory;
    // A failed ASSERT ends the whole test, so later rows do not run; the trace names the row that
    // stopped it.
    ASSERT_EQ(ParseWave(bytes, c.bytes.size(), memory), c.error);
    WaveLayout file;
    std::vector<uint8_t> sound;
    dir.Write("t.wav", c.bytes);
    ASSERT_EQ(LoadWaveFile(dir / "t.wav", file, sound), c.error);
    if (c.error != WaveError::kNone) {
      EXPECT_EQ(memory.presentLength, 0);
      EXPECT_TRUE(sound.empty());
      continue;
    }
    EXPECT_EQ(memory.format.tag, c.tag);
    EXPECT_EQ(memory.dataLength, c.dataLength);
    EXPECT_EQ(memory.presentLength, c.presentLength);
    EXPECT_EQ(file.format.tag, c.tag);
    EXPECT_EQ(file.dataOffset, memory.dataOffset);
    EXPECT_EQ(file.dataLength, c.dataLength);
    ASSERT_EQ(int64_t(sound.size()), c.presentLength);
    // The offset counts from the start of the file, 12 + 24 + 8 = 44 for the plain PCM row.
    // Comparing sound.size() bytes keeps cut-short data within what the string holds.
    EXPECT_EQ(std::string(sound.begin(), sound.end()), c.bytes.substr(size_t(memory.dataOffset), sound.size()));
  }
}

TEST(SoundRiff, RecordFieldsAndExtraBytes) {
  // 23 bytes: 16 basic, an extra size of 2, the two extra bytes holding 1017, and three more that
  // the extra size does not count.
  const std::string adpcm = Le16(platform::kWaveTagImaAdpcm) + Le16(2) + Le32(22050) + Le32(22201) + Le16(1024) +
                            Le16(4) + Le16(2) + Le16(1017) + "pad";
  const std::string file = Riff(Chunk("fmt ", adpcm) + Chunk("data", kSound));
  WaveLayout w;
  ASSERT_EQ(ParseWave(reinterpret_cast<const uint8_t*>(file.data()), file.size(), w), WaveError::kNone);
  EXPECT_EQ(w.format.tag, platform::kWaveTagImaAdpcm);
  EXPECT_EQ(w.format.channels, 2);
  EXPECT_EQ(w.format.samplesPerSecond, 22050u);
  EXPECT_EQ(w.format.avgBytesPerSecond, 22201u);
  EXPECT_EQ(w.format.blockAlign, 1024);
  EXPECT_EQ(w.format.bitsPerSample, 4);
  // The extra-size field counts the extra bytes; the chunk's tail is not among them.
  EXPECT_EQ(w.format.extra, (std::vector<uint8_t>{0xF9, 0x03}));
  // The sound is the last thing in the file, so it starts at 12 + 8 + 23 + 8 = 51 of 59 bytes. The
  // odd offset shows that nothing is skipped after the odd-sized record.
  EXPECT_EQ(w.dataOffset, int64_t(file.size() - kSound.size()));
}

TEST(SoundRiff, MissingFileAndNullBufferAreRefused) {
  WaveLayout w;
  std::vector<uint8_t> sound;
  EXPECT_EQ(LoadWaveFile("/nonexistent/velm/none.wav", w, sound), WaveError::kUnreadable);
  // The length is not zero, so the null pointer itself must be caught before a byte is read.
  EXPECT_EQ(ParseWave(nullptr, 100, w), WaveError::kNoFormat);
}

}  // namespace
}  // namespace velm
