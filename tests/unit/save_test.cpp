// The saved game: the state part against an encoder of our own fed a plain
// listing of the items, short and hostile files, the script position, the
// save files themselves (atomic, case-blind, trailers, the background
// copy) and a script that saves during a page and loads.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "commands/executor.h"
#include "core/engine.h"
#include "core/variables.h"
#include "graphics/bars.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/sprites.h"
#include "graphics_test_util.h"
#include "input/input.h"
#include "interpreter_fixture.h"
#include "platform/files.h"
#include "save/save.h"
#include "save/save_state.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "text/glyph.h"
#include "text/system_menu.h"
#include "text/text_log.h"
#include "text/text_window.h"
#include "text/waits.h"

namespace velm {
namespace {

// Bytes as the file format says: little-endian 32-bit integers, strings
// ended by one NUL; `ends` is where each item ends.
struct Listing {
  std::string bytes;
  std::vector<size_t> ends;
  // Items written twice: the first copy's and the second copy's index.
  std::vector<std::pair<size_t, size_t>> twice;
  size_t last() const { return ends.size() - 1; }
  void Int(int32_t v) {
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(char((u >> (8 * i)) & 0xFF));
    ends.push_back(bytes.size());
  }
  void Str(const std::string& s) {
    bytes += s;
    bytes.push_back('\0');
    ends.push_back(bytes.size());
  }
};

// Walks the items in file order: in set mode it gives every field a
// distinct value, in check mode it expects those values back.
class ItemWalk {
 public:
  explicit ItemWalk(bool set) : set_(set) {}
  bool set() const { return set_; }
  int32_t Next() { return counter_++; }
  void Int(int32_t& field, int32_t value) {
    if (set_) field = value;
    else EXPECT_EQ(field, value) << "item " << listing.ends.size();
    listing.Int(value);
  }
  // An item with no field behind it (the version, the reserved word).
  void Fixed(int32_t value) { listing.Int(value); }
  void Str(std::string& field, const std::string& value) {
    if (set_) field = value;
    else EXPECT_EQ(field, value) << "item " << listing.ends.size();
    listing.Str(value);
  }
  void Str(char (&field)[256], const std::string& value) {
    if (set_) std::snprintf(field, sizeof field, "%s", value.c_str());
    else EXPECT_STREQ(field, value.c_str()) << "item " << listing.ends.size();
    listing.Str(value);
  }
  void Name(std::string& field, const char* stem) { Str(field, stem + std::to_string(Next())); }
  Listing listing;

 private:
  bool set_;
  int32_t counter_ = 1000;
};

constexpr int32_t kLocals = 200;
constexpr int32_t kDepth = 3;

// The item table, one line per item or group, written from the file format.
void WalkItems(ItemWalk& w, Engine& e) {
  TextWindowSettingsT& t = TextWindowSettings;
  w.Fixed(1);
  w.Int(t.bold, w.Next());
  w.Int(t.shadow, w.Next());
  w.Fixed(0);  // the page length: the page is empty at a checkpoint
  w.Int(rightClickEnabled, w.Next());
  w.Int(TextColor.red, 11);
  w.Int(TextColor.blue, 12);
  w.Int(TextColor.green, 13);
  w.Name(ClickGlyph.spec[0], "click");
  w.Name(ClickGlyph.spec[1], "page");
  w.Int(WindowEffect.type, w.Next());
  w.Int(WindowEffect.time, w.Next());
  w.Name(WindowEffect.mask, "mask");
  for (int32_t* v : {&t.x, &t.y, &t.charsPerLine, &t.lines, &t.fontWidth, &t.fontHeight, &t.charAdvance,
                     &t.lineAdvance, &t.windowColor, &t.speed, &t.windowLeft, &t.windowTop, &t.windowRight,
                     &t.windowBottom}) {
    w.Int(*v, w.Next());
  }
  w.Name(t.windowImage, "window");
  for (int32_t* v : {&ClickGlyph.relative[0], &ClickGlyph.relative[1], &ClickGlyph.x[0], &ClickGlyph.x[1],
                     &ClickGlyph.y[0], &ClickGlyph.y[1]}) {
    w.Int(*v, w.Next());
  }
  w.Name(backgroundName, "bg");
  for (int i = 0; i < 3; ++i) w.Name(StandingImages.name[i], "ld");
  for (int i = 0; i < 3; ++i) w.Int(StandingImages.x[i], w.Next());
  for (int i = 0; i < 3; ++i) w.Int(StandingImages.y[i], w.Next());
  for (int i = 0; i < 3; ++i) w.Int(w.set() ? StandingImages.surface[i].cell : Checkpoint.ldCell[i], w.Next());
  for (int i = 0; i < 3; ++i) w.Int(w.set() ? StandingImages.surface[i].alpha : Checkpoint.ldAlpha[i], 20 + i);
  for (int32_t n = 0; n < kSpriteCount; ++n) {
    w.Name(SpriteTable.name[n], "sp");
    w.Int(SpriteTable.x[n], w.Next());
    w.Int(SpriteTable.y[n], w.Next());
    w.Int(SpriteTable.visible[n], w.Next());
    w.Int(w.set() ? SpriteTable.surface[n].cell : Checkpoint.spriteCell[n], w.Next());
    w.Int(w.set() ? SpriteTable.surface[n].alpha : Checkpoint.spriteAlpha[n], n % 257 - 1);
  }
  for (int32_t i = 0; i < kLocals; ++i) {
    w.Int(NumVariables[i], w.Next());
    std::string text(StrVariables[i].view());
    // Variable 7 was never assigned: it saves as the empty string.
    w.Str(text, i == 7 ? std::string() : "$" + std::to_string(w.Next()));
    if (w.set() && i != 7) StrVariables[i].Assign(text);
  }
  w.Int(CallStack.depth, kDepth);
  for (int i = 0; i < kDepth; ++i) w.Int(CallStack.entries[i], w.Next());
  w.Int(ScreenFilter.monocro, w.Next());
  w.Int(ScreenFilter.monocroBlue, 31);
  w.Int(ScreenFilter.monocroGreen, 32);
  w.Int(ScreenFilter.monocroRed, 33);
  w.Int(ScreenFilter.nega, w.Next());
  w.Str(e.midiFile, "tune.mid");
  w.Str(e.waveFile, "rain.wav");
  for (int32_t* v : {&e.cdTrack, &e.midiLoop, &e.waveLoop, &e.cdLoop, &e.bgmLoop}) w.Int(*v, w.Next());
  w.Int(bgmRestore, 1);
  w.Str(e.bgmFile, "theme.ogg");
  w.Int(eraseTextWindow, w.Next());
  w.Int(textMode, w.Next());
  for (Bar& b : BarTable) {
    for (int32_t* v : {&b.value, &b.x, &b.y, &b.width, &b.height, &b.max}) w.Int(*v, w.Next());
    w.Int(b.colour, 0x123400 + w.Next() % 256);
  }
  for (NumberDisplay& d : NumberDisplayTable) {
    for (int32_t* v : {&d.value, &d.x, &d.y, &d.width, &d.height}) w.Int(*v, w.Next());
    w.Int(d.colour, 0x567800 + w.Next() % 256);
  }
  w.Fixed(0);  // reserved
  const int32_t hidden = w.Next();
  w.Int(spritesHidden, hidden);
  const size_t hiddenFirst = w.listing.last();
  w.Int(lookbackEnabled, w.Next());
  w.Name(buttonImage, "button");
  for (int a = 0; a < 2; ++a) {
    for (int32_t& v : arrayVars.arrays[a].elements) w.Int(v, w.Next());
  }
  w.Int(effectSpeed, 2);
  w.Int(eraseTextWindow2, w.Next());
  w.Name(LoopBgm.introName, "intro");
  w.Name(LoopBgm.loopName, "loop");
  w.Int(RubySettings.on, w.Next());
  w.Int(RubySettings.fontWidth, w.Next());
  w.Int(RubySettings.fontHeight, w.Next());
  w.Name(RubySettings.fontFace, "face");
  w.Int(RubySettings.on2, w.Next());
  for (ExtSprite& s : ExtSpriteTable) {
    w.Name(s.name, "ext");
    for (int32_t* v : {&s.centerX, &s.centerY, &s.scaleX, &s.scaleY, &s.angle, &s.visible}) w.Int(*v, w.Next());
    w.Int(s.surface.alpha, w.Next() % 256);
    w.Int(s.additive, w.Next());
  }
  const int32_t tag = w.Next();
  w.Int(TextLog.tagPending, tag);
  const size_t tagFirst = w.listing.last();
  w.Int(lineTagHandled, w.Next());
  w.Int(TextLog.committed, 1);
  w.Int(TextLog.tagPending, tag);
  w.listing.twice.emplace_back(tagFirst, w.listing.last());
  w.Int(spritesHidden, hidden);
  w.listing.twice.emplace_back(hiddenFirst, w.listing.last());
  w.Int(extSpritesHidden, w.Next());
  w.Int(bgmStartPosOn, w.Next());
  w.Str(bgmStartPos, "12.5");
}

// Every item back to what a fresh run has, the arrays declared as before.
void ClearSavedItems(Engine& e) {
  TextWindowSettings = TextWindowSettingsT{};
  TextColor = TextColorT{};
  for (int k = 0; k < 2; ++k) {
    ClickGlyph.spec[k].clear();
    ClickGlyph.relative[k] = ClickGlyph.x[k] = ClickGlyph.y[k] = 0;
  }
  WindowEffect = WindowEffectT{};
  backgroundName.clear();
  for (int i = 0; i < 3; ++i) {
    StandingImages.name[i].clear();
    StandingImages.x[i] = StandingImages.y[i] = 0;
    StandingImages.surface[i].ResetSurface();
  }
  ClearSpriteTables();
  for (Surface& s : SpriteTable.surface) s.ResetSurface();
  std::fill(std::begin(NumVariables), std::end(NumVariables), 0);
  for (StrBuf& s : StrVariables) s.Free();
  CallStack = CallStackT{};
  ScreenFilter = ScreenFilterT{};
  e.midiFile[0] = e.waveFile[0] = e.bgmFile[0] = '\0';
  e.cdTrack = -1;
  e.midiLoop = e.waveLoop = e.cdLoop = e.bgmLoop = 0;
  bgmRestore = 0;
  bgmSlotIsVoice = 0;
  eraseTextWindow = eraseTextWindow2 = 0;
  textMode = 1;
  ClearBarsAndNumberDisplays();
  spritesHidden = extSpritesHidden = 0;
  lookbackEnabled = 0;
  buttonImage.clear();
  for (int a = 0; a < 2; ++a) std::fill(arrayVars.arrays[a].elements.begin(), arrayVars.arrays[a].elements.end(), 0);
  effectSpeed = 0;
  LoopBgm.introName.clear();
  LoopBgm.loopName.clear();
  RubySettings = RubySettingsT{};
  for (ExtSprite& s : ExtSpriteTable) {
    s.name.clear();
    s.centerX = s.centerY = s.scaleX = s.scaleY = s.angle = s.visible = s.additive = 0;
    s.surface.ResetSurface();
  }
  TextLog = TextLogT{};
  lineTagHandled = 0;
  bgmStartPosOn = 0;
  bgmStartPos.clear();
  rightClickEnabled = 1;
  Checkpoint = CheckpointT{};
}

void DeclareTwoArrays() {
  arrayVars.arrayVarCount = 2;
  arrayVars.arrays[0].elements.assign(3, 0);
  arrayVars.arrays[0].elementCount = 3;
  arrayVars.arrays[1].elements.assign(2, 0);
  arrayVars.arrays[1].elementCount = 2;
}

// What a load puts on the surfaces, for a checkpoint of the loaded state.
void PlaceLoadedCells() {
  for (int i = 0; i < 3; ++i) {
    StandingImages.surface[i].cell = Checkpoint.ldCell[i];
    StandingImages.surface[i].alpha = Checkpoint.ldAlpha[i];
  }
  for (int32_t n = 0; n < kSpriteCount; ++n) {
    SpriteTable.surface[n].cell = Checkpoint.spriteCell[n];
    SpriteTable.surface[n].alpha = Checkpoint.spriteAlpha[n];
  }
}

void LoadState(const std::string& bytes) {
  SaveReader in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  SerializeState(in);
}

std::string Checkpointed() {
  SaveCheckpoint();
  return std::string(SaveImage.view());
}

class SaveStateTest : public test::InterpreterTest {
 protected:
  SaveStateTest() {
    firstGlobalVariable = kLocals;
    DeclareTwoArrays();
    ClearSavedItems(engine_);
  }
  ~SaveStateTest() override {
    ClearSavedItems(engine_);
    ForgetArrays();
  }

  Listing SetEveryItem() {
    ItemWalk w(true);
    WalkItems(w, engine_);
    return w.listing;
  }
  void ExpectEveryItem() {
    ItemWalk w(false);
    WalkItems(w, engine_);
  }
};

TEST_F(SaveStateTest, GoldenBytesLoadFieldByFieldAndCheckpointAgainIdentically) {
  const Listing golden = SetEveryItem();
  const std::string written = Checkpointed();
  ASSERT_EQ(written.size(), golden.bytes.size());
  EXPECT_TRUE(written == golden.bytes);
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] != golden.bytes[i]) {
      ADD_FAILURE() << "first difference at byte " << i;
      break;
    }
  }

  ClearSavedItems(engine_);
  LoadState(written);
  ExpectEveryItem();
  EXPECT_TRUE(StrVariables[7].view().empty());
  EXPECT_FALSE(StrVariables[7].IsNull()) << "every local holder is assigned by a load";
  PlaceLoadedCells();
  EXPECT_TRUE(Checkpointed() == written);
}

TEST_F(SaveStateTest, DefaultWorldKeepsRoomAndGlobalsStayOut) {
  NumVariables[kLocals] = 12345;
  const std::string first = Checkpointed();
  const size_t capacity = SaveImage.capacity();
  const uint8_t* storage = SaveImage.data();
  // A longer state, then the default again: rewritten from the start, in
  // the same storage.
  SpriteTable.name[5] = "long-name";
  SaveCheckpoint();
  SpriteTable.name[5].clear();
  EXPECT_TRUE(Checkpointed() == first);
  EXPECT_EQ(SaveImage.capacity(), capacity);
  EXPECT_EQ(SaveImage.data(), storage);
  EXPECT_EQ(first.find(std::string("\x39\x30\x00\x00", 4)), std::string::npos) << "variable 200 is global";
}

TEST_F(SaveStateTest, ImageGrowsPastAnyFixedSize) {
  for (std::string& name : SpriteTable.name) name.assign(250, 'n');
  const std::string bytes = Checkpointed();
  EXPECT_GT(bytes.size(), 250000u);
  for (std::string& name : SpriteTable.name) name.clear();
  LoadState(bytes);
  EXPECT_EQ(SpriteTable.name[999], std::string(250, 'n'));
}

TEST_F(SaveStateTest, TextSpriteIsSavedWithoutItsName) {
  SpriteTable.name[3] = kTextSpriteName;
  SpriteTable.name[4] = "bklg2";
  const std::string bytes = Checkpointed();
  SpriteTable.name[3] = SpriteTable.name[4] = "x";
  LoadState(bytes);
  EXPECT_EQ(SpriteTable.name[3], "");
  EXPECT_EQ(SpriteTable.name[4], "bklg2");
}

// A file cut at every item boundary loads what it holds and zeros and
// empty strings for the rest.
TEST_F(SaveStateTest, TruncatedAtEveryItemBoundary) {
  const Listing golden = SetEveryItem();
  const std::string full = Checkpointed();
  // Where the call stack's depth ends: a cut before it leaves no entries.
  const size_t depthItem = 50 + kSpriteCount * 6 + kLocals * 2;
  std::vector<size_t> cuts = {0};
  cuts.insert(cuts.end(), golden.ends.begin(), golden.ends.end() - 1);
  for (size_t cut : cuts) {
    ClearSavedItems(engine_);
    LoadState(full.substr(0, cut));
    PlaceLoadedCells();
    const std::string again = Checkpointed();
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    if (cut == 0) {
      // Version 0: the bars are not read and keep what they hold.
      EXPECT_EQ(CallStack.depth, 0);
      EXPECT_EQ(BarTable[0].x, kBarOff);
      continue;
    }
    const size_t item = size_t(std::lower_bound(golden.ends.begin(), golden.ends.end(), cut) - golden.ends.begin());
    if (item < depthItem) {
      ASSERT_EQ(CallStack.depth, 0);
    } else {
      ASSERT_EQ(CallStack.depth, kDepth);
    }
    // A first copy whose second copy was cut off reads 0 at the second.
    std::string expected = full.substr(0, cut);
    for (const auto& [first, second] : golden.twice) {
      if (golden.ends[second] > cut && golden.ends[first] <= cut) expected.replace(golden.ends[first] - 4, 4, 4, '\0');
    }
    if (item >= depthItem) {
      ASSERT_TRUE(again.compare(0, cut, expected) == 0);
    }
    if (item + 1 < golden.ends.size() && item >= depthItem) {
      // The next item read nothing: an integer 0 or an empty string.
      const char* b = again.data() + cut;
      const bool zeroInt = again.size() >= cut + 4 && std::memcmp(b, "\0\0\0\0", 4) == 0;
      const bool empty = again.size() > cut && b[0] == '\0';
      EXPECT_TRUE(zeroInt || empty);
    }
  }
}

TEST_F(SaveStateTest, HostileFiles) {
  SetEveryItem();
  const std::string full = Checkpointed();

  // A click cursor's name of 300 bytes of two-byte characters after one
  // ASCII byte: cut at 255 would split a character, so 254 stay; the items
  // behind it keep their places.
  {
    std::string hostile = full.substr(0, 32);
    std::string name = "a";
    while (name.size() < 300) name += "\x95\x5C";
    hostile += name;
    hostile.push_back('\0');
    const size_t cursorEnd = 32 + ClickGlyph.spec[0].size() + 1;
    hostile += full.substr(cursorEnd);
    ClearSavedItems(engine_);
    LoadState(hostile);
    EXPECT_EQ(ClickGlyph.spec[0].size(), 255u);
    EXPECT_EQ(ClickGlyph.spec[0].substr(0, 3), "a\x95\x5C");
    EXPECT_EQ(ClickGlyph.spec[1], "page1004");
    EXPECT_EQ(SpriteTable.name[999].substr(0, 2), "sp");
  }
  // The page length from the file is not believed: the page stays empty.
  {
    std::string hostile = full;
    const uint32_t huge = 0x7FFFFFFF;
    std::memcpy(hostile.data() + 12, &huge, 4);
    ClearSavedItems(engine_);
    LoadState(hostile);
    EXPECT_EQ(TextLog.pageLength(), 0);
  }
  // An unterminated last string is read to the end of the file.
  {
    std::string hostile = full.substr(0, full.size() - 1) + std::string(100, '9');
    ClearSavedItems(engine_);
    LoadState(hostile);
    EXPECT_EQ(bgmStartPos.size(), 63u);
  }
}

TEST_F(SaveStateTest, CallStackDepthOutsideTheStackIsABrokenSave) {
  for (int32_t depth : {-1, 1001, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(depth);
    ClearSavedItems(engine_);
    // The depth stands right before the marked entry.
    CallStack.depth = 1;
    CallStack.entries[0] = 0x7A7A7A7A;
    const std::string bytes = Checkpointed();
    const size_t marker = bytes.find("\x7A\x7A\x7A\x7A");
    ASSERT_NE(marker, std::string::npos);
    std::string hostile = bytes.substr(0, marker - 4);
    for (int i = 0; i < 4; ++i) hostile.push_back(char((uint32_t(depth) >> (8 * i)) & 0xFF));
    hostile += bytes.substr(marker);
    test::RecordedBox box = test::ExpectFatal(scope_, [&] { LoadState(hostile); });
    EXPECT_EQ(test::Message(box), "セーブデータが壊れています。");
    EXPECT_GE(CallStack.depth, 0);
    EXPECT_LE(CallStack.depth, CallStackT::kCapacity);
  }
}

TEST_F(SaveStateTest, LaterCopyWinsAndVersionZeroSkipsTheBars) {
  // Items 73 and 91, 87 and 90: write a file whose copies differ.
  SetEveryItem();
  spritesHidden = 0x51515151;
  TextLog.tagPending = 0x52525252;
  std::string bytes = Checkpointed();
  const size_t first = bytes.find("\x51\x51\x51\x51");
  const size_t second = bytes.rfind("\x51\x51\x51\x51");
  const size_t tagSecond = bytes.rfind("\x52\x52\x52\x52");
  ASSERT_LT(first, second);
  bytes[second] = 0x61;
  bytes[tagSecond] = 0x62;
  ClearSavedItems(engine_);
  LoadState(bytes);
  EXPECT_EQ(spritesHidden, 0x51515161);
  EXPECT_EQ(TextLog.tagPending, 0x52525262);

  // A version-0 file has no bars: they keep their values.
  ClearSavedItems(engine_);
  BarTable[4].value = 77;
  std::string v0(4, '\0');
  LoadState(v0);
  EXPECT_EQ(BarTable[4].value, 77);
}

// ---- the script position ---------------------------------------------------------

TEST_F(SaveStateTest, ScriptPositionTable) {
  struct Case {
    const char* script;    // UTF-8
    const char* at;        // the statement, found in the script
    int32_t line, colons;
  };
  const Case cases[] = {
      {"*start\nmov %1,1\nmov %2,2\n", "mov %2", 2, 0},
      {"*start\nmov %1,1:mov %2,2:mov %3,3\n", "mov %3", 1, 2},
      {"*start\nmov %1,1:mov %2,2:mov %3,3\n", "mov %2", 1, 1},
      // "表" and "ソ" end in 0x5C, the byte of "\\".
      {"*start\n表示ソ:mov %1,1\nmov %2,2\n", "mov %1", 1, 1},
      {"*start\n表示ソ:mov %1,1\nmov %2,2\n", "mov %2", 2, 0},
      {"mov %1,1\n", "mov %1", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Script(c.script);
    const int32_t offset = OffsetOf(c.at);
    int32_t line = -1, colons = -1;
    GetScriptLinePos(offset, line, colons);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(colons, c.colons);
    scriptCursor = 0;
    SeekScriptLinePos(line, colons);
    EXPECT_EQ(scriptCursor, offset);
  }
  // Past the script's end (a new run with a shorter script): the end.
  Script("*start\nmov %1,1\n");
  int32_t line = -1, colons = -1;
  GetScriptLinePos(1 << 20, line, colons);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(colons, 0);
}

TEST_F(SaveStateTest, PositionOutsideTheScriptIsABrokenSave) {
  struct Case {
    int32_t line, colons;
  };
  for (const Case c : {Case{3, 0}, Case{1, 1}, Case{0, 1}, Case{-1, 0}, Case{0, -1}, Case{INT_MAX, 0}}) {
    SCOPED_TRACE(std::to_string(c.line) + "," + std::to_string(c.colons));
    Script("*start\nmov %1,1\n");
    test::RecordedBox box = test::ExpectFatal(scope_, [&] { SeekScriptLinePos(c.line, c.colons); });
    EXPECT_EQ(box.title, "エラー");
    EXPECT_EQ(test::Message(box), "セーブデータが壊れています。");
  }
}

// ---- save files and loads ----------------------------------------------------------

ssize_t (*realWrite)(int, const void*, size_t) = nullptr;
int64_t writeBudget = 0;
// A disk that fills up after `writeBudget` bytes.
ssize_t FillingDisk(int fd, const void* bytes, size_t n) {
  if (writeBudget <= 0) {
    errno = ENOSPC;
    return -1;
  }
  const size_t part = std::min<size_t>(n, size_t(writeBudget));
  writeBudget -= int64_t(part);
  return realWrite(fd, bytes, part);
}

class SaveGameTest : public SaveStateTest {
 protected:
  SaveGameTest() : cwd_(dir_.path()) {
    ScreenSize = ScreenSizeT{640, 480};
    CreateScreenSurfaces();
    GraphicsResetState();
    ResetEffectTable();
    ResetEffectSpeed();
    MakeTextLayers();
    lookbackEnabled = 1;
    ClearLog();
    retValue = -7;
  }
  ~SaveGameTest() override {
    platform::atomicWriteCall = ::write;
    saveFolder.clear();
    ScreenSize = ScreenSizeT{};
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const char* n : {"save1.dat", "SAVE1.DAT", "save1.ss", "save3.dat"}) {
      if (dir_.Exists(n)) names.push_back(n);
    }
    return names;
  }

  test::TempDir dir_;
  test::CurrentDirScope cwd_;
};

TEST_F(SaveGameTest, RefusedBeforeTheFirstCheckpoint) {
  SaveGame(1);
  EXPECT_EQ(retValue, 1);
  EXPECT_TRUE(Files().empty());
}

TEST_F(SaveGameTest, FileIsStatePartLogSectionAndTrailer) {
  Script("*start\nmov %1,1:mov %2,2:mov %3,3\n");
  scriptCursor = OffsetOf("mov %3");
  SaveCheckpoint();
  const std::string state(SaveImage.view());
  AppendLogText("page one");
  CommitLogPage();
  SetTextTag("tag");
  SaveGameWithName(3, "name");
  EXPECT_EQ(retValue, 0);
  Listing log;
  log.Int(1);
  log.Str("page one");
  log.Int(2);
  log.Str("");
  log.Str("");
  log.Int(1);
  log.Int(2);
  EXPECT_TRUE(dir_.Read("save3.dat") == state + log.bytes + "\"name\"*");
  // A second save of the same page writes the same log though the backlog
  // moved on.
  AppendLogText("more");
  SaveGame(1);
  EXPECT_TRUE(dir_.Read("save1.dat") == state + log.bytes);
}

TEST_F(SaveGameTest, ReplacesTheFileOfAnyCaseAtomically) {
  Script("*start\nmov %1,1\n");
  SaveCheckpoint();
  dir_.Write("SAVE1.DAT", "old save");
  SaveGame(1);
  EXPECT_EQ(retValue, 0);
  EXPECT_EQ(Files(), std::vector<std::string>{"SAVE1.DAT"});
  const std::string saved = dir_.Read("SAVE1.DAT");
  EXPECT_NE(saved, "old save");

  // The disk fills half-way through the next save: the old file stays
  // whole, no temporary is left, and the result says so.
  realWrite = ::write;
  platform::atomicWriteCall = FillingDisk;
  writeBudget = int64_t(saved.size() / 2);
  NumVariables[1] = 99;
  SaveCheckpoint();
  SaveGame(1);
  EXPECT_EQ(retValue, 1);
  EXPECT_TRUE(dir_.Read("SAVE1.DAT") == saved);
  EXPECT_EQ(Files(), std::vector<std::string>{"SAVE1.DAT"});
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

TEST_F(SaveGameTest, BackgroundCopyFollowsTheScreenCopyBackground) {
  Script("*start\nmov %1,1\n");
  backgroundName = "*bgcpy";
  BackgroundSurface.FillSurfaceRect(0, 0, 64, 48, RgbToGdi(0x336699));
  SaveCheckpoint();
  SaveGame(1);
  ASSERT_TRUE(dir_.Exists("save1.ss"));

  BackgroundSurface.FillSurfaceRect(0, 0, 64, 48, 0);
  LoadGame(1);
  EXPECT_EQ(test::PixelAt(BackgroundSurface, 10, 10), (test::Bgr{0x99, 0x66, 0x33}));

  // A broken copy loads black.
  dir_.Write("save1.ss", "BM not really");
  LoadGame(1);
  EXPECT_EQ(test::PixelAt(BackgroundSurface, 10, 10), (test::Bgr{0, 0, 0}));

  backgroundName = "black";
  SaveCheckpoint();
  SaveGame(1);
  EXPECT_FALSE(dir_.Exists("save1.ss"));
}

TEST_F(SaveGameTest, HashBackgroundsThatAreNoColourLoadBlack) {
  Script("*start\nmov %1,1\n");
  for (const char* name : {"#12345", "#12345g", "#1234567"}) {
    SCOPED_TRACE(name);
    backgroundName = name;
    SaveCheckpoint();
    SaveGame(1);
    BackgroundSurface.FillSurfaceRect(0, 0, 64, 48, 0xFFFFFF);
    LoadGame(1);
    EXPECT_EQ(test::PixelAt(BackgroundSurface, 3, 3), (test::Bgr{0, 0, 0}));
  }
  backgroundName = "#ff8000";
  SaveCheckpoint();
  SaveGame(1);
  LoadGame(1);
  EXPECT_EQ(test::PixelAt(BackgroundSurface, 3, 3), (test::Bgr{0x00, 0x80, 0xFF}));
}

TEST_F(SaveGameTest, SaveLoadSaveGivesIdenticalBytes) {
  Script("*start\nmov %1,1\nmov %2,2:mov %3,3\n");
  NumVariables[4] = 44;
  StrVariables[5].Assign("five");
  SpriteTable.x[9] = 9;
  scriptCursor = OffsetOf("mov %3");
  SaveCheckpoint();
  AppendLogText("a page");
  CommitLogPage();
  SaveGame(1);
  const std::string first = dir_.Read("save1.dat");

  ClearSavedItems(engine_);
  LoadGame(1);
  EXPECT_EQ(scriptCursor, OffsetOf("mov %3"));
  EXPECT_EQ(NumVariables[4], 44);
  EXPECT_EQ(StrVariables[5].view(), "five");
  ASSERT_EQ(TextLog.pages.size(), 1u);
  EXPECT_EQ(TextLog.pages[0], "a page");
  SaveGame(3);
  EXPECT_TRUE(dir_.Read("save3.dat") == first);
}

TEST_F(SaveGameTest, LoadOfAMissingSlotChangesNothing) {
  Script("*start\nmov %1,1\n");
  NumVariables[1] = 5;
  scriptCursor = 3;
  LoadGame(8);
  EXPECT_EQ(NumVariables[1], 5);
  EXPECT_EQ(scriptCursor, 3);
}

TEST_F(SaveGameTest, LoadedCellsAndOpacitiesAreKeptInRange) {
  Script("*start\nmov %1,1\n");
  SpriteTable.surface[0].cell = 0x41414141;
  SpriteTable.surface[0].alpha = 0x42424242;
  TextColor.red = 0x43434343;
  SaveCheckpoint();
  SaveGame(1);
  LoadGame(1);
  EXPECT_EQ(SpriteTable.surface[0].cell, 0);
  EXPECT_EQ(SpriteTable.surface[0].alpha, 255);
  EXPECT_EQ(TextColor.red, 255);
}

// Two commands at the top of a page and a save during the text: the load
// brings back the state after both and shows the page again.
TEST_F(SaveGameTest, ScriptSavesDuringAPageAndLoadsAfterItsCommands) {
  test::ClickWaitsPass pass;
  Main(
      "mov %1,5\n"
      "mov %2,6\n"
      "ページの文\n"
      "mov %1,99\n"
      "mov %2,77\n"
      "add %300,1\n"
      "if %300==1 savegame 1\n"
      "if %300==2 mov %310,%1\n"
      "if %300==2 mov %311,%2\n"
      "if %300==1 loadgame 1\n");
  EXPECT_EQ(NumVariables[300], 2);
  EXPECT_EQ(NumVariables[310], 99);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"ページの文", "ページの文"}));
  EXPECT_TRUE(dir_.Exists("save1.dat"));
}

TEST_F(SaveGameTest, ScriptSlotCommands) {
  Main(
      "savefileexist %1,3\n"
      "savegame 3\n"
      "savefileexist %2,3\n"
      "getsavestr $1,3\n"
      "getret %3\n"
      "savegame2 3,\"しおり\"\n"
      "getsavestr $2,3\n"
      "getret %4\n"
      "savetime 3,%5,%6,%7,%8\n"
      "mov %10,-5:mov %11,-5\n"
      "savetime2 7,%10,%11,%12,%13,%14\n");
  EXPECT_EQ(NumVariables[1], 0);
  EXPECT_EQ(NumVariables[2], 1);
  EXPECT_EQ(StrVariables[1].view(), "");
  EXPECT_EQ(NumVariables[3], 1);
  EXPECT_EQ(StrVariables[2].view(), test::Sjis("しおり"));
  EXPECT_EQ(NumVariables[4], 0);
  EXPECT_GE(NumVariables[5], 1);
  EXPECT_LE(NumVariables[5], 12);
  EXPECT_EQ(NumVariables[10], -5) << "a missing slot leaves the year";
  EXPECT_EQ(NumVariables[11], 0) << "and zeroes the month";
}

TEST_F(SaveGameTest, SaveOffKeepsTheLastCheckpoint) {
  Main(
      "mov %1,1\n"
      "saveoff\n"
      "if %301==1 mov %320,%1\n"
      "mov %1,2\n"
      "mov %1,3\n"
      "add %301,1\n"
      "if %301==1 savegame 1\n"
      "saveon\n"
      "mov %1,9\n"
      "if %301==1 loadgame 1\n");
  // The last checkpoint before saveoff was taken at "saveoff": the load
  // resumes there with %1 as it was then.
  EXPECT_EQ(NumVariables[301], 2);
  EXPECT_EQ(NumVariables[320], 1);
}

TEST_F(SaveGameTest, LoadGosubIsCalledAfterALoad) {
  Script(
      "*define\nloadgosub *after\ngame\n"
      "*after\nadd %302,1\nreturn\n"
      "*start\nmov %1,1\nテキスト\nadd %300,1\nif %300==1 savegame 1\nif %300==1 loadgame 1\n");
  JumpToLabel("define");
  InterpretLoop(1);
  Run();
  EXPECT_EQ(NumVariables[302], 1);
  EXPECT_EQ(NumVariables[300], 2);
}

// ---- the deferred checkpoint -----------------------------------------------------

// A statement whose checkpoint is deferred stores into the saved state
// before the next statement takes its own; a save between the two must
// still write the state of before. Each script runs with every checkpoint
// made at once and deferred: a save at every look at the input (where a
// menu saves during a wait), the save of a fatal error (errorsave) and the
// script's own saves must give the same bytes both ways.
class DeferredCheckpointTest : public SaveGameTest {
 protected:
  DeferredCheckpointTest() : mode_(checkpointMode) {}
  ~DeferredCheckpointTest() override {
    checkpointMode = mode_;
    errorSaveOn = 0;
    scope_.backend.onPumpInput = nullptr;
  }

  struct Saves {
    std::string message;                    // of the fatal error that ended the run
    std::vector<std::string> atInput;       // the save at every look at the input
    std::map<std::string, std::string> files;
  };

  Saves SavesOf(CheckpointMode mode, const std::string& script) {
    checkpointMode = mode;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove(entry.path());
    test::ResetInterpreterWorld();
    ClearSavedItems(engine_);
    firstGlobalVariable = kLocals;
    DeferredCheckpoint = DeferredCheckpointT{};
    ClearLog();
    scope_.backend.clock = 1000;
    scope_.backend.nowStep = nowStep_;
    errorSaveOn = 1;
    Saves saves;
    scope_.backend.onPumpInput = [&] {
      SaveGame(100);
      saves.atInput.push_back(dir_.Read("save100.dat"));
    };
    test::ClickWaitsPass pass;
    Script("*start\n" + script);
    saves.message = test::Message(RunToError());
    scope_.backend.onPumpInput = nullptr;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      saves.files[name] = dir_.Read(name);
    }
    return saves;
  }

  // The deferred run's files, after checking them against the eager run's.
  std::map<std::string, std::string> SameBothWays(const std::string& script) {
    const Saves eager = SavesOf(CheckpointMode::kEager, script);
    const Saves deferred = SavesOf(CheckpointMode::kDeferred, script);
    EXPECT_EQ(deferred.message, eager.message);
    EXPECT_TRUE(deferred.atInput == eager.atInput) << "saves at the input differ";
    EXPECT_TRUE(deferred.files == eager.files) << "save files differ";
    // The checked mode compares at every read and aborts on a difference.
    SavesOf(CheckpointMode::kChecked, script);
    return deferred.files;
  }

  // Loads a save file as a run would.
  void Load(const std::map<std::string, std::string>& files, const std::string& name) {
    auto it = files.find(name);
    ASSERT_NE(it, files.end()) << name;
    dir_.Write("save77.dat", it->second);
    LoadGame(77);
  }

  uint32_t nowStep_ = 0;
  CheckpointMode mode_;
};

// Each body runs twice: a statement's checkpoint is deferred only where it
// was read before. %2 is 1 on the first pass and 0 on the second, which
// ends in a fatal error.
TEST_F(DeferredCheckpointTest, SavesAreTheBytesOfTheCheckpointTakenAtOnce) {
  struct Case {
    const char* what;
    const char* body;  // UTF-8
    const char* file;  // what the second pass wrote
    const char* resumesAt;
    int32_t variable, value, depth;
  };
  const Case cases[] = {
      {"a loop that never prints, then a save", "mov %1,1\n*loop\nadd %1,1\nif %1 < 50 goto *loop\nsavegame 1\n",
       "save1.dat", "savegame 1", 1, 50, 0},
      {"a text statement right after a page-start mov", "mov %1,%1+5\nページ\nmov %1,99\nsavegame 1\n\\\n",
       "save1.dat", "ページ", 1, 104, 0},
      {"a save from within a wait on a page-start statement", "mov %1,%1+1:wait 50\n", "save100.dat", "wait 50", 1,
       2, 0},
      {"a fatal error before a deferred store", "mov %1,%1+1:mov %3,1/%2\n", "save999.dat", "mov %3", 1, 2, 0},
      {"for stores its variable before its error", "for %1 = 1 to 3/%2\nnext\n", "save999.dat", "for %1", 1, 4, 0},
      {"mov3 stores before its error", "mov3 %5,%5+1,2,3/%2\n", "save999.dat", "mov3", 5, 1, 0},
      {"gosub pushes before it finds its label",
       "mov $5,\"*back\"\nif %2==0 mov $5,\"*missing\"\ngosub $5\n", "save999.dat", "gosub $5", 2, 0, 0},
      {"gosub at the page start", "gosub *sub\n", "save1.dat", "savegame 1", 1, 6, 1},
      {"a load, then deferred statements and a save",
       "mov %1,4\nif %300==0 savegame 3\nadd %300,1\nmov %1,8\nif %300==1 loadgame 3\nsavegame 4\n", "save4.dat",
       "savegame 4", 300, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto files = SameBothWays(std::string("mov %2,1\n*again\n") + c.body +
                                    "if %2==0 mov %4,1/%2\n"
                                    "mov %2,0\n"
                                    "goto *again\n"
                                    "*sub\nmov %1,%1+3\nsavegame 1\nreturn\n"
                                    "*back\nreturn\n");
    Load(files, c.file);
    EXPECT_EQ(scriptCursor, OffsetOf(c.resumesAt));
    EXPECT_EQ(NumVariables[c.variable], c.value);
    EXPECT_EQ(CallStack.depth, c.depth);
  }
}

// With a trap armed no checkpoint is deferred: the trap's jump comes
// before the next statement's checkpoint and may end in a fatal error.
TEST_F(DeferredCheckpointTest, ATrapFiringAfterAStoreSavesTheStateOfBefore) {
  nowStep_ = 1;
  const auto files = SameBothWays("timertrap *missing,20\n*loop\nadd %1,1\nadd %3,1\ngoto *loop\n");
  Load(files, "save999.dat");
  EXPECT_GT(NumVariables[1], 1);
}

// The checked mode itself: a store between a deferred checkpoint and its
// read is caught, with the offset; the deferred mode would have saved it.
TEST_F(DeferredCheckpointTest, CheckedModeAbortsOnAStoreBeforeTheRead) {
  Script("*start\nmov %1,1\n");
  checkpointMode = CheckpointMode::kChecked;
  DeferCheckpoint(7);
  MaterializeCheckpoint();
  EXPECT_EQ(Checkpoint.offset, 7);
  DeferCheckpoint(7);
  NumVariables[1] = 5;
  EXPECT_DEATH(SaveGame(1), "deferred checkpoint at offset 7 differs");
}

TEST_F(SaveGameTest, MessagesOfTheSlotCommands) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"savefileexist 1,3", "savefileexistの第一引数は数字変数です。"},
      {"savetime 1,%1,2,%3,%4", "savedateの第三引数は数字変数です。"},
      {"savetime2 1,%1,%2,%3,%4,5", "savedate2の第六引数は数字変数です。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test::RecordedBox box = MainError(std::string(c.line) + "\n");
    EXPECT_EQ(test::Message(box), c.message);
  }
}

}  // namespace
}  // namespace velm
