// Extraction into the temporary folder: QXA members of every kind, the
// simple archive format, archive plug-ins (a real shared object through the
// DLL cache), the names of the copies and their removal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "archive_fixture.h"
#include "core/engine.h"
#include "graphics/image_load.h"
#include "graphics/surface.h"
#include "graphics_test_util.h"
#include "plugins/plugins.h"
#include "test_backend.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

// ---- simple archives ----------------------------------------------------------

void PutBE(std::string& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

struct SimpleEntry {
  std::string name;
  uint32_t offset = 0, length = 0;
};

// The directory exactly as given, then `data` at the data start.
std::string SimpleArchiveRaw(const std::vector<SimpleEntry>& entries, uint32_t dataStart, const std::string& data) {
  std::string out;
  PutBE(out, uint32_t(entries.size()), 2);
  PutBE(out, dataStart, 4);
  for (const SimpleEntry& e : entries) {
    out += e.name;
    out.push_back('\0');
    PutBE(out, e.offset, 4);
    PutBE(out, e.length, 4);
  }
  if (out.size() < dataStart) out.resize(dataStart, '\0');
  return out + data;
}

uint32_t SimpleDirectorySize(const std::vector<SimpleEntry>& entries) {
  size_t size = 6;
  for (const SimpleEntry& e : entries) size += e.name.size() + 9;
  return uint32_t(size);
}

// Members one after the other behind the directory.
std::string SimpleArchive(const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<SimpleEntry> entries;
  std::string data;
  for (const auto& [name, bytes] : members) {
    entries.push_back({name, uint32_t(data.size()), uint32_t(bytes.size())});
    data += bytes;
  }
  return SimpleArchiveRaw(entries, SimpleDirectorySize(entries), data);
}

// The name a simple-archive copy gets: the lower-cased last component.
std::string CopyBase(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return name.substr(name.find_last_of("\\/") + 1);
}

std::string Compressible(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += "row " + std::to_string(i % 37) + ": " + std::string(i % 23, '.') + "\n";
  s.resize(n);
  return s;
}

// ---- the fixture ------------------------------------------------------------------

// What the plug-in hooks were asked for, when a test replaces them.
std::vector<std::string> hookCalls;

class ExtractTest : public test::ArchiveTest {
 protected:
  ExtractTest() {
    tempFolder = temp_.path() + "/";
    ClearArcEntries();
    archivePluginHooks = DefaultArchivePluginHooks();
    DllCache.Release();
    hookCalls.clear();
  }
  ~ExtractTest() override {
    ClearArcEntries();
    archivePluginHooks = DefaultArchivePluginHooks();
    DllCache.Release();
    tempFolder.clear();
  }
  static void ClearArcEntries() {
    for (std::string& e : ArchivePluginTable) e.clear();
    archivePluginCount = 0;
  }
  // `arc` entries as the command stores them: lower-cased.
  static void ArcEntries(const std::vector<std::string>& entries) {
    ClearArcEntries();
    for (const std::string& e : entries) ArchivePluginTable[size_t(archivePluginCount++)] = e;
  }
  // Plug-in hooks that record the DLL asked for and find no entry.
  static void RecordingHooks() {
    archivePluginHooks.getFileInfo = [](const std::string& dll) -> VelmGetFileInfoFn {
      hookCalls.push_back("info " + dll);
      return nullptr;
    };
    archivePluginHooks.getFile = [](const std::string& dll) -> VelmGetFileFn {
      hookCalls.push_back("get " + dll);
      return nullptr;
    };
  }

  // Everything under the temporary folder, relative to it.
  std::vector<std::string> TempEntries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(temp_.path())) {
      out.push_back(fs::relative(e.path(), temp_.path()).string());
    }
    return out;
  }
  // The copy lies alone in a folder of its own directly inside the
  // temporary folder, under `base`.
  void ExpectPrivateCopy(const std::string& path, const std::string& base) {
    const fs::path p(path);
    EXPECT_EQ(p.filename().string(), base) << path;
    EXPECT_EQ(p.parent_path().parent_path().string(), temp_.path()) << path;
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    ASSERT_EQ(::lstat(p.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << path;
  }
  // Extracts, checks the copy's name and bytes, and removes it again.
  void ExpectExtracted(const std::string& request, const std::string& base, const std::string& bytes) {
    SCOPED_TRACE(request);
    std::string name = request;
    ASSERT_TRUE(ExtractArchivedFile(name));
    ExpectPrivateCopy(name, base);
    EXPECT_EQ(test::ReadFile(name), bytes);
    RemoveExtractedFile(name);
    EXPECT_EQ(TempEntries(), std::vector<std::string>{});
  }
  void ExpectNotExtracted(const std::string& request) {
    SCOPED_TRACE(request);
    std::string name = request;
    EXPECT_FALSE(ExtractArchivedFile(name));
    EXPECT_EQ(name, request);
    EXPECT_EQ(TempEntries(), std::vector<std::string>{});
  }

  test::TempDir temp_;
  test::BackendScope scope_;
};

// ---- QXA members ------------------------------------------------------------------

// A full disk loses the bytes a copy is given: the copy is then no copy.
TEST(ArcFileWrite, ClosingReportsBytesTheDiskDidNotTake) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ArcFile full;
  ASSERT_TRUE(full.OpenWrite("/dev/full"));
  const std::string bytes(100, 'x');
  full.Write(bytes.data(), bytes.size());
  EXPECT_FALSE(full.Close());
  test::TempDir dir;
  ArcFile fine;
  ASSERT_TRUE(fine.OpenWrite(dir / "f"));
  fine.Write(bytes.data(), bytes.size());
  EXPECT_TRUE(fine.Close());
  EXPECT_EQ(dir.Read("f"), bytes);
}

TEST_F(ExtractTest, EveryQxaMemberKind) {
  const std::string wave = "RIFF\x04\0\0\0WAVE" + std::string(300, '\x7f');
  const std::string text = Compressible(5000);
  for (int leading : {0, 3}) {
    for (bool built : {false, true}) {
      test::ResetArchiveWorld();
      ArchivePrefix.oneByte = leading & 1;
      ArchivePrefix.twoBytes = leading & 2;
      WriteArchive("arc.qxa",
                   {pack::StoredMember("bgm\\title.wav", wave),
                    pack::StoredMember("empty.txt", ""),
                    pack::LzssMember("se\\long.txt", text),
                    {"odd.bin", 7, "some bytes", 10}},
                   leading);
      archivesEnabled = true;
      if (built) BuildArcDirectory();
      SCOPED_TRACE(testing::Message() << "leading " << leading << (built ? ", built" : ", uncached"));
      // QXA copies keep the request's case.
      ExpectExtracted("BGM/Title.WAV", "Title.WAV", wave);
      ExpectExtracted("empty.txt", "empty.txt", "");
      ExpectExtracted("SE\\Long.txt", "Long.txt", text);
      // A kind no reader knows gives an empty copy.
      ExpectExtracted("odd.bin", "odd.bin", "");
    }
  }
}

TEST_F(ExtractTest, SpbMembersAndUnopenableFilesAreFatal) {
  WriteArchive("arc.qxa", {pack::SpbMember("cg\\face.bmp", {1, 1, "abc"}), pack::StoredMember("a.txt", "a")});
  archivesEnabled = true;
  BuildArcDirectory();
  const auto fatal = [&](const std::string& request, const std::string& message) {
    SCOPED_TRACE(request);
    std::string name = request;
    const test::RecordedBox box = test::ExpectFatal(scope_, [&] { ExtractArchivedFile(name); });
    EXPECT_EQ(box.title, "エラー");
    EXPECT_EQ(test::Message(box), message);
    EXPECT_EQ(TempEntries(), std::vector<std::string>{});
    EXPECT_FALSE(extractOutFile.IsOpen());
    EXPECT_FALSE(archiveInFile.IsOpen());
  };
  // The message names the request with `\` separators.
  fatal("CG/Face.bmp", "CG\\Face.bmpが開けませんでした。");

  // No folder for the copy.
  const std::string saved = tempFolder;
  tempFolder = temp_ / "gone/";
  fatal("a.txt", "a.txtが開けませんでした。");
  tempFolder.clear();
  fatal("a.txt", "a.txtが開けませんでした。");
  tempFolder = saved;

  // The directory still names an archive that has gone.
  fs::remove(dir_ / "arc.qxa");
  fatal("a.txt", "a.txtが開けませんでした。");
}

TEST_F(ExtractTest, QxaCopiesStopAtTheMembersEnd) {
  const std::string text = Compressible(3000), packed = pack::LzssEncode(text);
  // stored: length past the packed length, then a member running past the
  // end of the file, one starting past it; LZSS whose packed length runs
  // past the end, and one cut short.
  std::vector<pack::QxaEntry> entries{
      {"long.txt", pack::kStored, 0, 4, 100},
      {"next.txt", pack::kStored, 4, 4, 4},
      {"lz.txt", pack::kLzss, 8, 0xFFFFFF00u, uint32_t(text.size())},
      {"cut.txt", pack::kLzss, 8, uint32_t(packed.size() / 2), uint32_t(text.size())},
      {"tail.txt", pack::kStored, uint32_t(8 + packed.size() - 3), 50, 50},
      {"far.txt", pack::kStored, 0xFFFFFFF0u, 8, 8},
  };
  Write("arc.qxa", pack::WriteQxaRaw(entries, pack::DirectorySize(entries), "ABCDNEXT" + packed));
  archivesEnabled = true;
  ExpectExtracted("long.txt", "long.txt", "ABCD");
  ExpectExtracted("lz.txt", "lz.txt", text);
  ExpectExtracted("tail.txt", "tail.txt", packed.substr(packed.size() - 3));
  ExpectExtracted("far.txt", "far.txt", "");
  std::string name = "cut.txt";
  ASSERT_TRUE(ExtractArchivedFile(name));
  const std::string cut = test::ReadFile(name);
  EXPECT_LT(cut.size(), text.size());
  EXPECT_EQ(cut, text.substr(0, cut.size()));
  RemoveExtractedFile(name);
}

// ---- the names of copies ----------------------------------------------------------

TEST_F(ExtractTest, CopiesEndingAlikeNeverMeet) {
  WriteArchive("arc.qxa", {pack::StoredMember("bgm\\a.wav", "music"), pack::StoredMember("se\\a.wav", "sound")});
  Write("data.arc", SimpleArchive({{"voice\\a.wav", "voice"}}));
  ArcEntries({"data.arc|qxunarc.dll"});
  archivesEnabled = true;
  std::string bgm = "bgm\\a.wav", se = "se/a.wav", again = "bgm\\a.wav", voice = "voice\\a.wav";
  ASSERT_TRUE(ExtractArchivedFile(bgm));
  ASSERT_TRUE(ExtractArchivedFile(se));
  ASSERT_TRUE(ExtractArchivedFile(again));
  ASSERT_TRUE(ExtractArchivedFile(voice));
  EXPECT_NE(bgm, se);
  EXPECT_NE(bgm, again);
  EXPECT_NE(se, voice);
  EXPECT_EQ(test::ReadFile(bgm), "music");
  EXPECT_EQ(test::ReadFile(se), "sound");
  EXPECT_EQ(test::ReadFile(voice), "voice");
  RemoveExtractedFile(bgm);
  EXPECT_FALSE(fs::exists(bgm));
  EXPECT_EQ(test::ReadFile(se), "sound");
  EXPECT_EQ(test::ReadFile(again), "music");
  for (const std::string& p : {se, again, voice}) RemoveExtractedFile(p);
  EXPECT_EQ(TempEntries(), std::vector<std::string>{});
}

TEST_F(ExtractTest, LastComponentsThatNameNoFileAreRefused) {
  // The archives hold members of exactly these names, so a refusal is not
  // just a name that was not found.
  const std::vector<std::string> names = {"", "bgm\\", ".", "..", "bgm\\..", "se\\."};
  std::vector<pack::QxaMember> members;
  std::vector<std::pair<std::string, std::string>> simple;
  for (const std::string& n : names) {
    members.push_back(pack::StoredMember(n, "x"));
    simple.push_back({n, "x"});
  }
  WriteArchive("arc.qxa", members);
  Write("data.arc", SimpleArchive(simple));
  ArcEntries({"data.arc|qxunarc.dll"});
  RecordingHooks();
  for (bool archives : {true, false}) {
    archivesEnabled = archives;
    for (const char* request : {"", "bgm\\", "BGM/", ".", "..", "bgm/..", "se\\.", "bgm\\.\\.."}) {
      ExpectNotExtracted(request);
    }
    for (const std::string& n : names) EXPECT_FALSE(ExtractSimpleArchive("data.arc", n, tempFolder)) << n;
  }
  EXPECT_EQ(TempEntries(), std::vector<std::string>{});
}

TEST_F(ExtractTest, SecondBytesOfTwoByteCharactersAreNoSeparators) {
  // 表 and ソ end in 0x5C, − in 0x7C ('|').
  const std::string hyou = test::Sjis("表"), so = test::Sjis("ソ"), minus = test::Sjis("−");
  ASSERT_EQ(hyou[1], '\\');
  ASSERT_EQ(minus[1], '|');
  WriteArchive("arc.qxa", {pack::StoredMember("se\\" + hyou + ".wav", "hyou")});
  Write(minus + ".arc", SimpleArchive({{"voice\\" + so, "so"}}));
  ArcEntries({minus + ".arc|qxunarc.dll"});
  archivesEnabled = true;
  ExpectExtracted("se/" + hyou + ".wav", hyou + ".wav", "hyou");
  ExpectExtracted("voice/" + so, so, "so");
}

// ---- the `arc` entries ------------------------------------------------------------

TEST_F(ExtractTest, ANameInNoQxaArchiveReachesTheArcEntries) {
  WriteArchive("arc.qxa", {pack::StoredMember("other.wav", "qxa"), pack::StoredMember("bgm\\both.wav", "qxa")});
  Write("data.arc", SimpleArchive({{"bgm\\title.wav", "simple"}, {"bgm\\both.wav", "simple"}}));
  // One without a bar, one whose archive is missing, then the one that holds it.
  ArcEntries({"data.arc", "missing.arc|qxunarc.dll", "data.arc|qxunarc.dll"});
  for (bool built : {false, true}) {
    test::ResetArchiveWorld();
    archivesEnabled = true;
    if (built) BuildArcDirectory();
    // Simple-archive copies are named in lower case.
    ExpectExtracted("BGM/Title.WAV", "title.wav", "simple");
    // The QXA archives come first.
    ExpectExtracted("BGM/Both.WAV", "Both.WAV", "qxa");
  }
  // With archives off only the `arc` entries are asked.
  test::ResetArchiveWorld();
  ExpectExtracted("BGM/Both.WAV", "both.wav", "simple");
  ExpectNotExtracted("other.wav");
}

TEST_F(ExtractTest, QxunarcInAnyFolderIsTheBuiltInReader) {
  Write("data.arc", SimpleArchive({{"a.txt", "simple"}}));
  // A loadable library of that name must not be loaded either.
  fs::copy_file(VELM_TEST_PLUGIN_DIR "/archive_plugin.so", dir_ / "qxunarc.so");
  struct Case {
    const char* dll;
    bool builtIn;
  } cases[] = {
      {"qxunarc.dll", true},   {"plug\\qxunarc.dll", true}, {"plug/qxunarc.dll", true}, {"myqxunarc.dll", false},
      {"qxunarc.dll2", false}, {"qxunarc.dl", false},       {"qxunarc.dll\\x", false},  {"qxunarc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dll);
    RecordingHooks();
    hookCalls.clear();
    ArcEntries({std::string("data.arc|") + c.dll});
    std::string name = "a.txt";
    EXPECT_EQ(ExtractArchivedFile(name), c.builtIn);
    if (c.builtIn) {
      EXPECT_EQ(hookCalls, std::vector<std::string>{});
      EXPECT_EQ(test::ReadFile(name), "simple");
      RemoveExtractedFile(name);
    } else {
      EXPECT_EQ(hookCalls, std::vector<std::string>{std::string("info ") + c.dll});
    }
  }
  // Through the real cache: the built-in reader loads nothing.
  archivePluginHooks = DefaultArchivePluginHooks();
  ArcEntries({"data.arc|qxunarc.dll"});
  std::string name = "a.txt";
  ASSERT_TRUE(ExtractArchivedFile(name));
  RemoveExtractedFile(name);
  EXPECT_EQ(DllCache.count, 0);
}

// ---- the simple archive format ----------------------------------------------------

TEST_F(ExtractTest, SimpleArchivesEndingEarlyHoldNothingPastTheCut) {
  const std::vector<SimpleEntry> entries{{"a.txt", 0, 5}, {"bgm\\b.txt", 5, 6}};
  const uint32_t dir = SimpleDirectorySize(entries);
  const std::string full = SimpleArchiveRaw(entries, dir, "aaaaabbbbbb");
  const size_t aEnd = 6 + 5 + 9, bEnd = dir;
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE(cut);
    Write("cut.arc", full.substr(0, cut));
    for (const auto& [member, entryEnd, bytes] :
         {std::tuple<std::string, size_t, std::string>{"A.txt", aEnd, "aaaaa"}, {"BGM/B.txt", bEnd, "bbbbbb"}}) {
      const bool found = ExtractSimpleArchive("cut.arc", member, tempFolder);
      EXPECT_EQ(found, cut >= entryEnd) << member;
      const std::string copy = temp_ / CopyBase(member);
      if (!found) {
        EXPECT_FALSE(fs::exists(copy)) << member;
        continue;
      }
      // A member the cut runs into gives the bytes that are there.
      const size_t start = dir + (member == "A.txt" ? 0 : 5);
      const std::string want = cut > start ? full.substr(start, std::min(cut - start, bytes.size())) : "";
      EXPECT_EQ(test::ReadFile(copy), want) << member;
      fs::remove(copy);
    }
  }
}

TEST_F(ExtractTest, SimpleArchiveEntries) {
  const std::string longName(300, 'n');
  struct Case {
    const char* what;
    std::vector<SimpleEntry> entries;
    std::string data;
    std::string member;
    bool found;
    std::string bytes;
  } cases[] = {
      {"stored names compare as stored", {{"Title.wav", 0, 1}}, "t", "title.wav", false, ""},
      {"the first of two wins", {{"dup.txt", 0, 1}, {"dup.txt", 1, 1}}, "12", "DUP.TXT", true, "1"},
      {"an empty archive", {}, "", "a.txt", false, ""},
      {"a member past the end", {{"far.txt", 0xFFFFFFFFu, 0xFFFFFFFFu}}, "x", "far.txt", true, ""},
      {"a member running past the end", {{"run.txt", 1, 100}}, "xyz", "run.txt", true, "yz"},
      {"a name without its NUL in 256 bytes", {{longName, 0, 1}, {"b.txt", 0, 1}}, "b", "b.txt", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("data.arc", SimpleArchiveRaw(c.entries, SimpleDirectorySize(c.entries), c.data));
    const std::string copy = temp_ / CopyBase(c.member);
    ASSERT_EQ(ExtractSimpleArchive("DATA.ARC", c.member, temp_.path()), c.found);
    EXPECT_EQ(fs::exists(copy), c.found);
    if (c.found) {
      EXPECT_EQ(test::ReadFile(copy), c.bytes);
    }
    fs::remove(copy);
  }
  // No archive at all.
  EXPECT_FALSE(ExtractSimpleArchive("none.arc", "a.txt", tempFolder));
}

TEST_F(ExtractTest, ACopyIsNeverWrittenOverWhatIsThere) {
  Write("data.arc", SimpleArchive({{"a.txt", "member"}, {"b.txt", "member"}}));
  Write("game.txt", "game file");
  // A link of the copy's name to a game file, and a file of that name.
  fs::create_symlink(dir_ / "game.txt", temp_ / "a.txt");
  std::ofstream(temp_ / "b.txt") << "older copy";
  EXPECT_FALSE(ExtractSimpleArchive("data.arc", "a.txt", tempFolder));
  EXPECT_FALSE(ExtractSimpleArchive("data.arc", "b.txt", tempFolder));
  EXPECT_EQ(dir_.Read("game.txt"), "game file");
  EXPECT_EQ(test::ReadFile(temp_ / "b.txt"), "older copy");
  EXPECT_FALSE(extractOutFile.IsOpen());
}

// ---- archive plug-ins -----------------------------------------------------------

class ExtractPluginTest : public ExtractTest {
 protected:
  ExtractPluginTest() {
    fs::create_directories(dir_ / "plug");
    // plug\list.dll loads plug/list.so, as a script names a Windows DLL.
    fs::copy_file(VELM_TEST_PLUGIN_DIR "/archive_plugin.so", dir_ / "plug/list.so");
    Write("list.txt",
          "bgm\\title.wav\tmusic\n"
          "fail.txt\t@fail\n"
          "nowrite.txt\t@nowrite\n"
          "zero.txt\t@zero\n"
          "elsewhere.txt\t@elsewhere\n");
  }
  std::vector<std::string> Calls() {
    std::vector<std::string> lines;
    std::string all = dir_.Read("calls.log"), line;
    for (char c : all) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    std::remove((dir_ / "calls.log").c_str());
    return lines;
  }
};

TEST_F(ExtractPluginTest, APluginsCopyKeepsTheRequestsCase) {
  Write("LIST.TXT", dir_.Read("list.txt"));
  fs::remove(dir_ / "list.txt");
  ArcEntries({"list.txt|plug\\list.dll"});
  std::string name = "BGM/Title.WAV";
  ASSERT_TRUE(ExtractArchivedFile(name));
  // The plug-in wrote title.wav; the copy answers to the request's name.
  ExpectPrivateCopy(name, "Title.WAV");
  EXPECT_EQ(test::ReadFile(name), "music");
  // The archive as it is on disk, the member with `\`, and the copy's own
  // folder with its trailing '/' as the destination.
  const std::string folder = fs::path(name).parent_path().string() + "/";
  EXPECT_EQ(Calls(), (std::vector<std::string>{"info LIST.TXT 128 BGM\\Title.WAV", "get LIST.TXT 1 " + folder}));
  RemoveExtractedFile(name);
  EXPECT_EQ(TempEntries(), std::vector<std::string>{});
  EXPECT_EQ(DllCache.count, 1);
}

TEST_F(ExtractPluginTest, FailedAnswersGoOnToTheNextEntry) {
  Write("data.arc", SimpleArchive({{"fail.txt", "next"},
                                   {"nowrite.txt", "next"},
                                   {"zero.txt", "next"},
                                   {"elsewhere.txt", "next"},
                                   {"missing.txt", "next"}}));
  for (const char* member : {"fail.txt", "nowrite.txt", "zero.txt", "elsewhere.txt", "missing.txt"}) {
    SCOPED_TRACE(member);
    ArcEntries({"list.txt|plug\\list.dll"});
    ExpectNotExtracted(member);
    // A DLL that is not there counts as one without the entries.
    ArcEntries({"list.txt|plug\\none.dll", "list.txt|plug\\list.dll", "data.arc|qxunarc.dll"});
    ExpectExtracted(member, member, "next");
  }
  // Position 0 is refused before GetFile is called.
  Calls();
  ArcEntries({"list.txt|plug\\list.dll"});
  ExpectNotExtracted("zero.txt");
  EXPECT_EQ(Calls(), std::vector<std::string>{"info list.txt 128 zero.txt"});
}

// ---- removal --------------------------------------------------------------------

TEST_F(ExtractTest, RemovalDeletesOnlyCopies) {
  Write("keep.txt", "game file");
  Write("sub/keep.txt", "game file");
  RemoveExtractedFile(dir_ / "keep.txt");
  RemoveExtractedFile("keep.txt");
  RemoveExtractedFile(tempFolder + "../" + fs::path(dir_.path()).filename().string() + "/keep.txt");
  EXPECT_EQ(dir_.Read("keep.txt"), "game file");
  // A file straight in the temporary folder goes; a folder there stays.
  fs::create_directories(temp_ / "folder");
  std::ofstream(temp_ / "loose.bin") << "x";
  RemoveExtractedFile(temp_ / "loose.bin");
  RemoveExtractedFile(temp_ / "folder");
  EXPECT_EQ(TempEntries(), std::vector<std::string>{"folder"});
}

TEST_F(ExtractTest, TheImageLoaderRemovesItsCopy) {
  Surface room;
  test::Make24(room, 3, 2, {10, 20, 30});
  room.dib.SaveDibFile(dir_ / "room.bmp");
  Write("data.arc", SimpleArchive({{"bg\\room.bmp", dir_.Read("room.bmp")}}));
  fs::remove(dir_ / "room.bmp");
  ArcEntries({"data.arc|qxunarc.dll"});
  imageSources = DefaultImageSources();
  Surface s;
  LoadImageToSurface(s, "BG/Room.bmp");
  ASSERT_TRUE(s.HasImage());
  EXPECT_EQ(test::PixelAt(s, 2, 1), (test::Bgr{10, 20, 30}));
  EXPECT_EQ(TempEntries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace velm
