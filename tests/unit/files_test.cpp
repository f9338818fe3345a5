#include "platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <random>

#include "test_support.h"

namespace velm::platform {
namespace {

TEST(Files, NamesAreFoundWhateverTheirCaseAndSlashes) {
  test::TempDir dir;
  test::CurrentDirScope cwd(dir.path());
  dir.Write("Data/Sub/Image.BMP", "x");
  dir.Write("Data/exact.txt", "e");
  dir.Write("Data/EXACT.txt", "E");
  // 表紙 and ソ: their second bytes are the 0x5C of `\`.
  dir.Write("Data/\x95\x5c\x8e\x86.bmp", "c");
  dir.Write("\x83\x5c/A.bmp", "s");
  struct Case {
    const char* asked;
    const char* found;
  };
  const Case cases[] = {
      {"data\\sub\\image.bmp", "Data/Sub/Image.BMP"},
      {"DATA/SUB/IMAGE.bmp", "Data/Sub/Image.BMP"},
      {"Data/EXACT.txt", "Data/EXACT.txt"},  // an exact name wins
      {"Data/exact.txt", "Data/exact.txt"},
      {"data\\missing.bmp", ""},
      {"data\\\x95\x5c\x8e\x86.BMP", "Data/\x95\x5c\x8e\x86.bmp"},
      {"\x83\x5c\\a.bmp", "\x83\x5c/A.bmp"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FindPath(c.asked), c.found) << c.asked;
  EXPECT_TRUE(FileExists("data\\sub\\IMAGE.BMP"));
  EXPECT_FALSE(FileExists("data"));  // a folder is not a file
}

TEST(Files, TextModeTurnsOnlyCrLfIntoLf) {
  test::TempDir dir;
  test::CurrentDirScope cwd(dir.path());
  dir.Write("t.txt", "a\r\nb\rc\r\r\n\r");
  std::string text;
  ASSERT_TRUE(ReadFileText("T.TXT", text));
  EXPECT_EQ(text, "a\nb\rc\r\n\r");
  ASSERT_TRUE(ReadFileBinary("t.txt", text));
  EXPECT_EQ(text, "a\r\nb\rc\r\r\n\r");
  EXPECT_EQ(FileLength("t.txt"), 10);
  EXPECT_EQ(FileLength("none.txt"), -1);
  EXPECT_FALSE(ReadFileText("none.txt", text));
}

// CR LF written where the reads split the file (every 256 KiB), lone CRs,
// CR CR LF, and a CR as the very last byte; both loops, and the marks the
// wide one notes, against a byte-by-byte reading.
TEST(Files, TextModeAcrossPiecesAndLoops) {
  std::mt19937 rng(77);
  std::string raw;
  for (int i = 0; i < 700000; ++i) {
    const uint32_t r = rng() % 16;
    raw += r == 0 ? '\r' : r == 1 ? '\n' : r == 2 ? '*' : r == 3 ? '\0' : char('a' + r);
  }
  for (size_t at : {size_t(262143), size_t(524287)}) raw.replace(at, 2, "\r\n");
  raw.replace(300000, 3, "\r\r\n");
  raw += '\r';
  std::string want;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    want += raw[i];
  }
  std::vector<uint32_t> wantMarks;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] == '*' || want[i] == '\0') wantMarks.push_back(uint32_t(i));
  }
  for (bool wide : {true, false}) {
    std::string text = raw;
    ByteMarks marks;
    marks.a = '*';
    const size_t n = CompactCrLf(text.data(), text.size(), &marks, wide);
    ASSERT_EQ(text.substr(0, n), want) << (wide ? "wide" : "narrow");
    if (marks.found) {
      EXPECT_EQ(marks.at, wantMarks);
    }
  }
  test::TempDir dir;
  test::CurrentDirScope cwd(dir.path());
  dir.Write("big.txt", raw);
  std::string text;
  ASSERT_TRUE(ReadFileText("big.txt", text));
  EXPECT_EQ(text, want);
}

// A file cut shorter while it is read gives what it holds by then, and
// the program goes on: cut inside a later piece, and inside the last.
TEST(Files, AFileCutShorterWhileItIsReadGivesWhatItHolds) {
  std::string raw;
  for (int i = 0; raw.size() < 1024 * 1024; ++i) raw += "line " + std::to_string(i) + "\r\n";
  raw.resize(1024 * 1024);
  test::TempDir dir;
  test::CurrentDirScope cwd(dir.path());
  for (size_t cutAt : {size_t(300 * 1024), size_t(800 * 1024)}) {
    SCOPED_TRACE(cutAt);
    std::string want;
    for (size_t i = 0; i < cutAt; ++i) {
      if (raw[i] == '\r' && i + 1 < cutAt && raw[i + 1] == '\n') continue;
      want += raw[i];
    }
    dir.Write("cut.txt", raw);
    struct sigaction before = {}, after = {};
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &before), 0);
    std::string text(raw.size(), '\0');
    size_t seen = 0;
    bool cut = false;
    const int64_t got = ReadTextFileInto("cut.txt", text.data(), raw.size(), [&](size_t from, size_t to) {
      EXPECT_EQ(from, seen);
      seen = to;
      if (!cut) cut = ::truncate("cut.txt", off_t(cutAt)) == 0;
    });
    ASSERT_TRUE(cut);
    ASSERT_EQ(got, int64_t(want.size()));
    EXPECT_EQ(seen, want.size());
    EXPECT_EQ(text.substr(0, size_t(got)), want);
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "the handler before is back";
  }
}

TEST(Files, PrivateTempFolderIsMadeAndRemovedOnlyWhenEmpty) {
  test::TempDir base;
  std::string old = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", base.path().c_str(), 1);
  std::string folder = CreatePrivateTempFolder("Velm");
  if (old.empty()) unsetenv("TMPDIR");
  else setenv("TMPDIR", old.c_str(), 1);
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.rfind(base.path(), 0), 0u);
  EXPECT_EQ(folder.back(), '/');
  std::string file = folder + "left.tmp";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_TRUE(f);
  fclose(f);
  RemoveFolderIfEmpty(folder);
  EXPECT_TRUE(FileExists(file));
  remove(file.c_str());
  RemoveFolderIfEmpty(folder);
  EXPECT_TRUE(FindPath(folder).empty());
}

// The exit's removal takes the private folders with what they hold, and
// nothing else: a link inside is removed as a link, its target stays.
TEST(Files, PrivateTempFoldersGoWithTheirContentAtTheExit) {
  test::TempDir base, outside;
  outside.Write("kept.txt", "outside");
  std::string old = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", base.path().c_str(), 1);
  std::string first = CreatePrivateTempFolder("Velm");
  std::string second = CreatePrivateTempFolder("Velm");
  if (old.empty()) unsetenv("TMPDIR");
  else setenv("TMPDIR", old.c_str(), 1);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  base.Write("Velm.other/theirs.txt", "not ours");
  base.Write(first.substr(base.path().size() + 1) + "dm.jpg", "jpeg");
  base.Write(first.substr(base.path().size() + 1) + "sub/deeper/x.bin", "x");
  ASSERT_EQ(::symlink(outside.path().c_str(), (first + "link").c_str()), 0);
  RemoveFolderIfEmpty(second);  // gone before the exit, as after an orderly end
  RemovePrivateTempFolders();
  EXPECT_TRUE(FindPath(first).empty());
  EXPECT_TRUE(FindPath(second).empty());
  EXPECT_EQ(outside.Read("kept.txt"), "outside");
  EXPECT_EQ(base.Read("Velm.other/theirs.txt"), "not ours");
}

}  // namespace
}  // namespace velm::platform
