/*
 * Runs small script define blocks and checks the globals the archive commands leave behind: the
 * leading-byte switches, the two archive folders and the picture loader table. Each block goes
 * through the fixture, which wraps the given lines and runs them. Those globals outlive a test, so
 * the fixture clears them before and after it.
 */
#include <gtest/gtest.h>

#include "archive/archive.h"
#include "graphics/image_load.h"
#include "interpreter_fixture.h"

namespace velm::test {
namespace {

class ArchiveCommands : public InterpreterTest {
 protected:
  ArchiveCommands() { Clear(); }
  ~ArchiveCommands() override { Clear(); }
  static void Clear() {
    archivesEnabled = false;
    ArchivePrefix = ArchivePrefixT{};
    archiveFolder.clear();
    extraArchiveFolder.clear();
    pictureLoaderCount = 0;
  }
  void Define(const std::string& lines) {
    Script("*define\n" + lines + "\n*start\n");
    Run("define", 1);
  }
};

TEST_F(ArchiveCommands, TheSwitchesSetTheLeadingBytes) {
  struct Case {
    const char* lines;
    int64_t leadingBytes;
  } cases[] = {{"qxa", 0}, {"qx2", 1}, {"qx3", 2}, {"qx2:qx3", 3}};
  for (const Case& c : cases) {
    // The switches add up, so without this the qx3 case would still carry qx2's byte and report 3
    // instead of 2.
    Clear();
    Define(c.lines);
    EXPECT_TRUE(archivesEnabled) << c.lines;
    EXPECT_EQ(ArchiveLeadingBytes(), c.leadingBytes) << c.lines;
  }
}

TEST_F(ArchiveCommands, FoldersLoseOneTrailingBackslashButNotATrailByte) {
  struct Case {
    const char* argument;
    const char* folder;
  } cases[] = {
      {"\"data\\\"", "data"},
      {"\"data\"", "data"},
      {"\"data\\\\\"", "data\\"},
      {"\"表\"", "表"},  // its second byte is 0x5C
  };
  for (const Case& c : cases) {
    Define(std::string("qxadir ") + c.argument + ":addqxadir " + c.argument);
    EXPECT_EQ(archiveFolder, Sjis(c.folder)) << c.argument;
    EXPECT_EQ(extraArchiveFolder, Sjis(c.folder)) << c.argument;
  }
}

TEST_F(ArchiveCommands, PictureLoadersAreLowerCasedAndLimited) {
  Define("spi \"Plug\\IFJPEG.SPI|JPG\":spi \"ソ.spi|PNG\"");
  ASSERT_EQ(pictureLoaderCount, 2);
  EXPECT_EQ(PictureLoaderTable[0], "plug\\ifjpeg.spi|jpg");
  EXPECT_EQ(PictureLoaderTable[1], Sjis("ソ.spi|png"));
  // The count is not reset here, so this entry lands at index 2, behind the two above.
  Define("spi \"アA.spi|x\"");
  EXPECT_EQ(PictureLoaderTable[2], Sjis("ア") + "a.spi|x");  // "ア" is 0x83 0x41

  std::string many;
  for (int i = 0; i < kMaxPictureLoaders; ++i) many += "spi \"a|b\"\n";
  // Starting from zero, the loop's lines exactly fill the table and the one extra spi line is what
  // raises the error.
  pictureLoaderCount = 0;
  Script("*define\n" + many + "spi \"a|b\"\n");
  RecordedBox box = RunToError("define", 1);
  EXPECT_EQ(box.title, "エラー");
  EXPECT_EQ(Message(box), "SPI設定が多すぎます。");
}

}  // namespace
}  // namespace velm::test
