// The plug-in host with real shared objects (tests/plugins) copied into a
// game folder: which file a DLL name loads, the DLL cache, effect, layer
// and exec plug-ins through their commands and calling moments, the
// registration tables, and picture plug-ins under the image loader.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "plugin_world.h"

namespace velm {
namespace {

using test::Bgr;
using test::kPluginH;
using test::kPluginW;
using test::PixelAt;
using test::PluginTest;
using test::RecordedBox;

// Gives the built library as bytes, so that a case can write it into its folder under any name and
// extension.
std::string PluginBytes(const std::string& plugin) {
  return test::ReadFile(std::string(VELM_TEST_PLUGIN_DIR) + "/" + plugin + ".so");
}

// ---- which file a name loads -------------------------------------------------------

TEST_F(PluginTest, ANameLoadsAnElfDllOrTheSharedObjectBesideItAndNothingOutsideTheGameFolder) {
  const std::string elf = PluginBytes("layer"), noEntry = PluginBytes("noentry");
  // The length is given because the literal contains NULs and would otherwise end after the third
  // byte. The signature at the start is what makes the host take the file for a Windows DLL.
  const std::string windows = std::string("MZ\x90\0\x03\0\0\0", 8) + std::string(120, '\0');
  const std::string text = "not a library\n";
  // Split in two because E is a hex digit: in one literal the escape would run on into the
  // letters.
  const std::string brokenElf =
      "\x7f"
      "ELF" +
      std::string(60, 'x');
  // Resolving and loading are judged apart: an ELF header over junk is chosen as the file to load,
  // but loading it fails. The files point to the strings above, so those have to outlive the
  // table.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, const std::string*>> files;
    std::string name;
    const char* resolved;  // empty: nothing loads
    bool loads, hasInitialize;
    const char* note;  // on standard error; empty: silence
  };
  const std::string absolute = std::string(VELM_TEST_PLUGIN_DIR) + "/layer.so";
  // The content decides, not the extension. A file that starts as ELF is taken under its own name;
  // for anything else the same name with .so is tried, and it has to be ELF as well. Only a
  // Windows DLL left without such a partner, and a library that fails to load, are reported on
  // standard error.
  const Case cases[] = {
      {"an ELF file named .dll", {{"foo.dll", &elf}}, "foo.dll", "foo.dll", true, true, ""},
      {"a Windows DLL with a shared object beside it",
       {{"foo.dll", &windows}, {"foo.so", &elf}},
       "foo.dll",
       "foo.so",
       true,
       true,
       ""},
      {"a Windows DLL alone",
       {{"foo.dll", &windows}},
       "foo.dll",
       "",
       false,
       false,
       "foo.dll is a Windows DLL and no foo.so lies beside it"},
      {"no file", {}, "foo.dll", "", false, false, ""},
      {"a text file", {{"foo.dll", &text}}, "foo.dll", "", false, false, ""},
      {"a text file beside a text .so", {{"foo.dll", &text}, {"foo.so", &text}}, "foo.dll", "", false, false, ""},
      {"a text file beside a shared object",
       {{"foo.dll", &text}, {"foo.so", &elf}},
       "foo.dll",
       "foo.so",
       true,
       true,
       ""},
      {"an ELF header over junk", {{"foo.dll", &brokenElf}}, "foo.dll", "foo.dll", false, false, "velm: foo.dll:"},
      {"a library without the entries", {{"foo.dll", &noEntry}}, "foo.dll", "foo.dll", true, false, ""},
      {"another case and backslashes", {{"Plug/Foo.so", &elf}}, "plug\\FOO.DLL", "Plug/Foo.so", true, true, ""},
      {"a name without an extension", {{"bare.so", &elf}}, "bare", "bare.so", true, true, ""},
      {"two dots inside a name", {{"foo..dll", &elf}}, "foo..dll", "foo..dll", true, true, ""},
      {"a parent folder", {}, "../outside.dll", "", false, false, ""},
      {"a parent folder further in", {{"plug/x", &text}}, "plug\\..\\..\\outside.dll", "", false, false, ""},
      {"an absolute path", {}, absolute, "", false, false, ""},
      {"a leading backslash", {}, "\\outside.dll", "", false, false, ""},
  };
  // Each case is the game folder "case<i>" beside a plug-in that a name
  // reaching out of it would find.
  game_.Write("outside.dll", elf);
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "case" + std::to_string(i++);
    // Creates the folder also for the cases that list no files, since the next step enters it.
    game_.Write(folder + "/.keep", "");
    for (const auto& [name, bytes] : c.files) game_.Write(folder + "/" + name, *bytes);
    // Plug-in names are resolved against the current folder. From here "../outside.dll" names a
    // library that really exists, so an empty answer shows a refusal and not merely a missing
    // file.
    test::CurrentDirScope inside(game_ / folder);
    EXPECT_EQ(platform::ResolvePluginPath(c.name), c.resolved);
    testing::internal::CaptureStderr();
    platform::LibraryHandle library = platform::LoadPluginLibrary(c.name);
    // Fetched before the checks, so that standard error is captured only while the library loads.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(library != nullptr, c.loads);
    // Runs for a null handle too, when nothing was loaded, and then has to give null.
    EXPECT_EQ(platform::LibrarySymbol(library, "Initialize") != nullptr, c.hasInitialize);
    // An empty note demands silence: a missing or refused file is no reason to print anything.
    if (*c.note) {
      EXPECT_NE(err.find(c.note), std::string::npos) << err;
    } else {
      EXPECT_EQ(err, "");
    }
    platform::FreeLibrary(library);
  }
}

// ---- the cache -------------------------------------------------------------------------

TEST_F(PluginTest, TwoSetlayersNamingOneDllLoadItOnceAndNamesAreComparedAsWritten) {
  Install("layer", "layer.dll");
  // The part after the slash belongs to the layer, the part before it to the cache. Two layers can
  // therefore share one module and still have different parameters.
  Define("setlayer 0,0,\"layer.dll/a\"\nsetlayer 1,0,\"layer.dll/b\"\n");
  ASSERT_EQ(DllCache.count, 1);
  EXPECT_EQ(DllCache.slots[0].name, "layer.dll");
  EXPECT_NE(DllCache.slots[0].module, nullptr);
  const LayerSlot &a = LayerTable.slots[0], &b = LayerTable.slots[1];
  EXPECT_NE(a.draw, nullptr);
  // Equal function pointers show that both layers use the same loaded module.
  EXPECT_EQ(a.draw, b.draw);
  EXPECT_EQ(a.params, "a");
  EXPECT_EQ(b.params, "b");

  // Another spelling of the same file is another slot.
  Define("setlayer 2,0,\"LAYER.DLL/c\"\n");
  // The file lookup ignores letter case but the cache compares names exactly, so the file is found
  // again and takes a second slot.
  ASSERT_EQ(DllCache.count, 2);
  EXPECT_EQ(DllCache.slots[1].name, "LAYER.DLL");
  EXPECT_NE(LayerTable.slots[2].timer, nullptr);
}

TEST_F(PluginTest, AFailedLoadStaysFailedAfterTheFileAppears) {
  // No such file exists yet. setlayer does not stop the script for that; it leaves a cache slot
  // with a null module and a layer without entry points.
  Define("setlayer 0,0,\"late.dll/x\"\n");
  ASSERT_EQ(DllCache.count, 1);
  EXPECT_EQ(DllCache.slots[0].name, "late.dll");
  EXPECT_EQ(DllCache.slots[0].module, nullptr);
  const LayerSlot& slot = LayerTable.slots[0];
  EXPECT_EQ(slot.initialize, nullptr);
  EXPECT_EQ(slot.finalize, nullptr);
  EXPECT_EQ(slot.timer, nullptr);
  EXPECT_EQ(slot.draw, nullptr);
  EXPECT_EQ(slot.message, nullptr);
  // The parameters are stored even though nothing was loaded.
  EXPECT_EQ(slot.params, "x");

  Install("layer", "late.dll");
  Define("setlayer 1,0,\"late.dll\"\n");
  // The file is there now, but the name is found in the cache first and its null module is the
  // answer. The disk is not asked again.
  EXPECT_EQ(LayerTable.slots[1].draw, nullptr);
  EXPECT_EQ(GetPluginProc("late.dll", "Draw"), nullptr);
  // Neither the second setlayer nor the direct query added a slot for the known name.
  EXPECT_EQ(DllCache.count, 1);

  // A new process would find it.
  DllCache.Release();
  // With the cache emptied the same query goes to the disk once more, and this time it succeeds.
  EXPECT_NE(GetPluginProc("late.dll", "Draw"), nullptr);
}

TEST_F(PluginTest, AFullCacheLoadsNothingMoreAndSaysSo) {
  // Failed names take slots as well, so names without files are enough to fill the cache.
  for (int i = 0; i < kDllCacheSlots; ++i) EXPECT_EQ(GetPluginProc("missing" + std::to_string(i), "Draw"), nullptr);
  ASSERT_EQ(DllCache.count, kDllCacheSlots);
  Install("layer", "layer.dll");
  testing::internal::CaptureStderr();
  // The library exists and would load; only the lack of a free slot makes this null.
  EXPECT_EQ(GetPluginProc("layer.dll", "Draw"), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("layer.dll is not"), std::string::npos) << err;
  EXPECT_EQ(DllCache.count, kDllCacheSlots);
  // Names already there are still found.
  EXPECT_EQ(GetPluginProc("missing255", "Draw"), nullptr);
}

// Only the first slash divides: "x.dll/a/b" keeps "a/b" as its parameters. A backslash is part of
// the path and does not divide.
TEST(PluginStrings, TheDllNameEndsAtTheFirstSlash) {
  struct Case {
    const char* text;
    const char* dll;
    const char* params;
  } cases[] = {
      {"x.dll/p q", "x.dll", "p q"},       {"x.dll", "x.dll", ""}, {"x.dll/", "x.dll", ""},
      {"x.dll/a/b", "x.dll", "a/b"},       {"/p", "", "p"},        {"", "", ""},
      {"sub\\x.dll/p", "sub\\x.dll", "p"},
  };
  for (const Case& c : cases) {
    // Both start with text in them, so an output that the function failed to write would show,
    // above all for the empty string.
    std::string dll = "old", params = "old";
    SplitDllAndParams(c.text, dll, params);
    EXPECT_EQ(dll, c.dll) << c.text;
    EXPECT_EQ(params, c.params) << c.text;
  }
}

// ---- layers ------------------------------------------------------------------------------

class LayerTest : public PluginTest {
 protected:
  LayerTest() { Install("layer", "layer.dll"); }

  // An opaque block as sprite n.
  void Block(int32_t n, int32_t x, int32_t y, int32_t w, int32_t h, Bgr c) {
    Surface& s = SpriteTable.surface[n];
    test::Make24(s, w, h, c);
    // Mode 3 draws the block without a mask, so its full width appears.
    s.transMode = 3;
    SpriteTable.name[n] = "block";
    SpriteTable.x[n] = x;
    SpriteTable.y[n] = y;
    SpriteTable.visible[n] = 1;
  }
  // A sprite named "*3" holds the place of layer 3 in the drawing order. The name goes through the
  // ordinary image loader, as it would for any other sprite.
  void Placeholder(int32_t n, const std::string& name, int32_t visible = 1) {
    LoadImageToSurface(SpriteTable.surface[n], name);
    SpriteTable.name[n] = name;
    SpriteTable.visible[n] = visible;
  }
  // As an array the four edges compare in one check. All of them are inclusive.
  static std::array<int32_t, 4> Clip(const LayerRecord& r) {
    return {r.lastClip.left, r.lastClip.top, r.lastClip.right, r.lastClip.bottom};
  }
  // A reference, so that tests can move the simulated time forward without waiting.
  uint32_t& Clock() { return scope_.backend.clock; }
};

// Stored blue first, while the plug-in's parameters name red first.
constexpr Bgr kLayerColour{50, 100, 200};  // "200,100,50"

TEST_F(LayerTest, GameInitializesEachLayerWithItsParameters) {
  // Both layers use one module and so one record, which is why the counts below are sums over the
  // two.
  Define("setlayer 3,0,\"layer.dll/200,100,50\"\nsetlayer 4,0,\"layer.dll\"\n");
  EXPECT_EQ(Layer().initializeCalls, 0) << "setlayer only loads";
  DefineThenGame("");
  EXPECT_EQ(Layer().initializeCalls, 2);
  // Layer 4 came last and had no parameters.
  EXPECT_STREQ(Layer().params, "");
  EXPECT_EQ(LayerTable.slots[3].params, "200,100,50");
}

TEST_F(LayerTest, CompositionCallsDrawInTheSpritesPlaceWithAClipInsideTheScreen) {
  DefineThenGame("setlayer 3,0,\"layer.dll/200,100,50\"\n");
  // Sprites with higher numbers lie further back. Sprite 7 is covered by the layer that sprite 5
  // stands for, and sprite 3 covers that layer in turn.
  test::FillBgr(BackgroundSurface, {255, 0, 0});
  Block(7, 0, 0, 20, 20, {0, 0, 255});  // behind the layer
  Placeholder(5, "*3");
  Block(3, 10, 10, 10, 10, {0, 255, 0});  // in front of it
  Placeholder(8, "*4");                   // a layer without a plug-in
  Placeholder(9, "*40");                  // no such layer
  Placeholder(10, "*3", 0);               // hidden
  LayerRecord& r = Layer();

  ComposeRect(nullptr);
  // Four placeholders, one call: layer 4 has no plug-in, layer 40 does not exist, and sprite 10 is
  // hidden.
  EXPECT_EQ(r.drawCalls, 1);
  // The clip names the last column and row, 63 and 47, not the size.
  EXPECT_EQ(Clip(r), (std::array<int32_t, 4>{0, 0, kPluginW - 1, kPluginH - 1}));
  EXPECT_EQ(PixelAt(NextImage, 5, 5), kLayerColour);
  EXPECT_EQ(PixelAt(NextImage, 12, 12), (Bgr{0, 255, 0}));
  EXPECT_EQ(PixelAt(NextImage, kPluginW - 1, kPluginH - 1), kLayerColour);

  // A pending rectangle: one column and row more, nothing outside.
  const Bgr kept{9, 9, 9};
  test::FillBgr(NextImage, kept);
  // Edges are inclusive, so 20..29 is ten pixels wide. Composition takes one more on the right and
  // at the bottom, which makes the clip 20..30 and leaves column 31 untouched.
  const DirtyRectT inner{20, 20, 29, 29};
  ComposeRect(&inner);
  EXPECT_EQ(r.drawCalls, 2);
  EXPECT_EQ(Clip(r), (std::array<int32_t, 4>{20, 20, 30, 30}));
  EXPECT_EQ(PixelAt(NextImage, 20, 20), kLayerColour);
  EXPECT_EQ(PixelAt(NextImage, 30, 30), kLayerColour);
  EXPECT_EQ(PixelAt(NextImage, 31, 30), kept);
  EXPECT_EQ(PixelAt(NextImage, 19, 20), kept);

  // At the screen's corner the extra column and row are not handed out.
  const DirtyRectT corner{50, 40, kPluginW - 1, kPluginH - 1};
  ComposeRect(&corner);
  // One more would be column 64 and row 48, outside the buffer. A plug-in that draws up to its
  // clip would then write past the rows, so the clip stops at 63 and 47.
  EXPECT_EQ(Clip(r), (std::array<int32_t, 4>{50, 40, kPluginW - 1, kPluginH - 1}));
  EXPECT_EQ(PixelAt(NextImage, kPluginW - 1, 40), kLayerColour);
}

TEST_F(LayerTest, TheTimerRunsOncePerIntervalAndOnlyAChangeComposes) {
  // The second number is the interval in milliseconds.
  DefineThenGame("setlayer 3,100,\"layer.dll/200,100,50\"\n");
  // The same plug-in under another file name is loaded as a module of its own with separate
  // counters. Without that, its timer calls could not be told from those of layer 3.
  Install("layer", "still.dll");
  Define("setlayer 4,0,\"still.dll\"\n");
  Placeholder(5, "*3");
  Placeholder(6, "*3");  // the same layer twice
  Placeholder(7, "*4");  // interval 0: never
  LayerRecord& r = Layer();
  LayerRecord& still = Layer("still.dll");
  ASSERT_NE(&r, &still);
  test::FillBgr(BackBuffer, {1, 1, 1});
  test::FillBgr(NextImage, {1, 1, 1});

  Clock() = 5000;
  AnimateSprites();
  // The timer belongs to the layer, not to the sprites: two placeholders name layer 3, and still
  // it runs once.
  EXPECT_EQ(r.timerCalls, 1);
  EXPECT_EQ(r.drawCalls, 0) << "a timer answering 0 costs no composition";
  EXPECT_TRUE(DirtyRect.IsEmpty());
  // The time is noted even when the timer reports no change, so the next call is a full interval
  // away.
  EXPECT_EQ(LayerTable.slots[3].lastTick, 5000u);
  Clock() += 100;  // exactly the interval: not yet
  AnimateSprites();
  EXPECT_EQ(r.timerCalls, 1);
  // More than the interval has to pass: 5100 - 5000 is not enough, 5101 - 5000 is. The second
  // AnimateSprites comes at the same time and must not call again.
  Clock() += 1;
  AnimateSprites();
  AnimateSprites();
  EXPECT_EQ(r.timerCalls, 2);

  // From here on the timer reports a change, which leads to composition.
  r.timerResult = 1;
  Clock() += 101;
  AnimateSprites();
  EXPECT_EQ(r.timerCalls, 3);
  EXPECT_EQ(r.drawCalls, 2) << "both placeholders drawn in one composition";
  EXPECT_EQ(PixelAt(BackBuffer, 0, 0), kLayerColour) << "shown at once";
  EXPECT_EQ(PixelAt(BackBuffer, kPluginW - 1, kPluginH - 1), kLayerColour);
  // The change has been composed and shown within AnimateSprites, so nothing is left for a later
  // repaint.
  EXPECT_TRUE(DirtyRect.IsEmpty());
  EXPECT_EQ(still.timerCalls, 0);
}

TEST_F(LayerTest, MessagesAnswerThroughGetretAndMayAskForTheScreen) {
  Define("setlayer 3,0,\"layer.dll/1,2,3\"\n");
  // getret reads the number into a % variable and the text into a $ variable. Both are separate
  // from the plug-in's return value, which only decides whether the screen is marked: here the
  // number is 5 although that value is 0.
  Main("layermessage 3,\"hello\"\ngetret %1\ngetret $2\n");
  EXPECT_EQ(NumVariables[1], 5);
  EXPECT_EQ(StrVariables[2].view(), "echo:hello");
  EXPECT_TRUE(DirtyRect.IsEmpty()) << "an answer of 0 leaves the screen alone";

  Main("layermessage 3,\"dirty\"\n");
  // A return value other than 0 marks the whole screen as pending, with inclusive edges. It is
  // only marked at this point, not yet composed.
  EXPECT_EQ(DirtyRect.left, 0);
  EXPECT_EQ(DirtyRect.top, 0);
  EXPECT_EQ(DirtyRect.right, kPluginW - 1);
  EXPECT_EQ(DirtyRect.bottom, kPluginH - 1);

  // All 256 bytes written: the last one becomes the end of the string.
  Main("layermessage 3,\"full\"\ngetret $3\ngetret %4\n");
  EXPECT_EQ(retString[255], '\0');
  EXPECT_EQ(StrVariables[3].view(), std::string(255, 'z'));
  EXPECT_EQ(NumVariables[4], 256);
}

TEST_F(LayerTest, LayerErrors) {
  // This library loads but exports none of the entries, so its layer is set up with a null message
  // function.
  Install("noentry", "none.dll");
  Define("setlayer 2,0,\"none.dll\"\n");
  struct Case {
    const char* what;
    // Tells which part of the script the line belongs to: setlayer is a command of the define
    // block, layermessage one of the main script.
    bool define;
    std::string line;
    const char* message;
  } cases[] = {
      {"a layer whose DLL has no Message", false, "layermessage 2,\"x\"", "そのレイヤにはメッセージ関数がありません。"},
      {"an empty layer", false, "layermessage 5,\"x\"", "そのレイヤにはメッセージ関数がありません。"},
      {"a layer past the table", false, "layermessage 32,\"x\"", "そのレイヤにはメッセージ関数がありません。"},
      {"a negative layer", false, "layermessage -1,\"x\"", "そのレイヤにはメッセージ関数がありません。"},
      {"setlayer -1", true, "setlayer -1,0,\"layer.dll\"", "レイヤ番号が不正です"},
      {"setlayer 32", true, "setlayer 32,0,\"layer.dll\"", "レイヤ番号が不正です"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordedBox box = c.define ? DefineError(c.line + "\n") : MainError(c.line + "\n");
    EXPECT_EQ(box.title, "エラー");
    EXPECT_EQ(test::Message(box), c.message);
  }
  // The edges of the table are layers.
  Define("setlayer 0,0,\"layer.dll\"\nsetlayer 31,0,\"layer.dll\"\n");
  // The table has 32 layers, so 0 and 31 are accepted, where -1 and 32 were refused above.
  EXPECT_NE(LayerTable.slots[0].message, nullptr);
  EXPECT_NE(LayerTable.slots[31].message, nullptr);
}

TEST_F(LayerTest, FinalizeRunsOncePerLayerHoweverOftenTheProgramEnds) {
  // Two layers on one DLL: a full round of finalizing adds 2 to the shared record.
  Define("setlayer 0,0,\"layer.dll\"\nsetlayer 6,0,\"layer.dll\"\n");
  LayerRecord& r = Layer();
  // A fatal error finalizes; the close and `end` that may follow do not again.
  const RecordedBox box = MainError("layermessage 9,\"x\"\n");
  EXPECT_EQ(test::Message(box), "そのレイヤにはメッセージ関数がありません。");
  EXPECT_EQ(r.finalizeCalls, 2);
  // Stands for the later close. Every layer has been finalized already, so the count has to stay
  // at 2.
  FinalizeLayerPlugins();
  EXPECT_EQ(r.finalizeCalls, 2);
}

TEST_F(LayerTest, EndFinalizesTheLayers) {
  Define("setlayer 1,0,\"layer.dll\"\n");
  // Here the script goes on after `end`, so the layer can tell.
  Main("end\nlayermessage 1,\"count\"\ngetret $1\n");
  // Initialize has not run, because setlayer only loads, yet `end` calls Finalize all the same. m1
  // is the very message that asks for the counts.
  EXPECT_EQ(StrVariables[1].view(), "i0 f1 t0 d0 m1");
}

// ---- effect plug-ins ------------------------------------------------------------------------

class EffectPluginTest : public PluginTest {
 protected:
  // Before each test the window shows kOld, as BackBuffer does, and NextImage waits with kNext. A
  // pixel's colour then tells whether it is still the old picture, already the new one, or the
  // plug-in's own drawing.
  EffectPluginTest() {
    Install("effect", "effect.dll");
    test::FillBgr(BackBuffer, kOld);
    test::FillBgr(NextImage, kNext);
    PaintBackBuffer(Window());
  }
  // An ASSERT cannot be used in a function that returns a value, so a missing record is noted as a
  // failure and an empty one is returned. The test then goes on without following a null pointer.
  EffectRecord& Effect() {
    EffectRecord* r = Record<EffectRecord>("effect.dll", "effect_record");
    EXPECT_NE(r, nullptr);
    // Static, because a reference to it leaves the function.
    static EffectRecord none;
    return r ? *r : none;
  }
  static constexpr Bgr kOld{10, 20, 30}, kNext{200, 150, 100};
  // The same colours as the window holds them, red in the high byte: {10, 20, 30} is 0x1E140A.
  static constexpr uint32_t kOldRgb = 0x1E140A, kNextRgb = 0x6496C8;
};

TEST_F(EffectPluginTest, TheEffectDrawsOnTheWindowThenTheRectangleOfNextImageIsShown) {
  effectPause = 30;
  // What the window shows while the plug-in pumps messages.
  std::vector<uint32_t> seen;
  scope_.backend.onPumpInput = [&] {
    // Only the first pump is recorded. Two points are opposite corners inside the rectangle, the
    // other two lie one pixel outside it.
    if (seen.empty()) seen = {WindowPixel(10, 5), WindowPixel(29, 24), WindowPixel(30, 24), WindowPixel(9, 5)};
  };
  const DirtyRectT rect{10, 5, 29, 24};
  // An unrelated pending rectangle, so that finding DirtyRect empty afterwards shows that the
  // effect cleared it.
  DirtyRect = DirtyRectT{1, 1, 3, 3};
  const uint32_t start = scope_.backend.clock;
  RunEffect(99, 400, "effect.dll/255,0,0", &rect);
  const uint32_t took = scope_.backend.clock - start;
  // The hook refers to locals of this test and must not outlive them.
  scope_.backend.onPumpInput = nullptr;

  const EffectRecord& r = Effect();
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.time, 400);
  EXPECT_STREQ(r.params, "255,0,0");
  EXPECT_EQ(r.rect.left, 10);
  EXPECT_EQ(r.rect.top, 5);
  EXPECT_EQ(r.rect.right, 29);
  EXPECT_EQ(r.rect.bottom, 24);
  EXPECT_TRUE(r.bitsMatch);
  // The window has 4 bytes per pixel and the buffers 3. A row of 64 pixels takes 192 bytes in a
  // buffer, which needs no padding.
  EXPECT_EQ(r.window.width, kPluginW);
  EXPECT_EQ(r.window.height, kPluginH);
  EXPECT_EQ(r.window.bitCount, 32);
  EXPECT_EQ(r.window.stride, kPluginW * 4);
  for (const VelmDeviceContext& dc : {r.dest, r.src}) {
    EXPECT_EQ(dc.width, kPluginW);
    EXPECT_EQ(dc.height, kPluginH);
    EXPECT_EQ(dc.bitCount, 24);
    EXPECT_EQ(dc.stride, kPluginW * 3);
  }
  // The plug-in gets the buffers' own memory and not copies: BackBuffer as the destination,
  // NextImage as the source.
  EXPECT_EQ(r.dest.bits, BackBuffer.dib.bits.data());
  EXPECT_EQ(r.src.bits, NextImage.dib.bits.data());
  EXPECT_EQ(r.doEvents, 3);
  ASSERT_EQ(seen.size(), 4u);
  // During the effect the drawing appears only inside the rectangle; both points beside it still
  // show the old picture.
  EXPECT_EQ(seen, (std::vector<uint32_t>{0xFF0000, 0xFF0000, kOldRgb, kOldRgb}));

  // Afterwards: NextImage's rectangle in BackBuffer and the window, the
  // rest as it was, nothing pending, the pause slept.
  for (auto [x, y] : {std::pair{10, 5}, {29, 24}, {20, 10}}) {
    EXPECT_EQ(PixelAt(BackBuffer, x, y), kNext);
    EXPECT_EQ(WindowPixel(x, y), kNextRgb);
  }
  for (auto [x, y] : {std::pair{9, 5}, {30, 24}, {10, 25}, {0, 0}}) {
    EXPECT_EQ(PixelAt(BackBuffer, x, y), kOld);
    EXPECT_EQ(WindowPixel(x, y), kOldRgb);
  }
  EXPECT_TRUE(DirtyRect.IsEmpty());
  // The pause of 30 ms, and 2 ms for each of the three pumps. This is a lower limit, since other
  // steps may take time as well.
  EXPECT_GE(took, 30u + 3 * 2);
}

// A plug-in may draw into BackBuffer and show it rather than draw on the
// window; either way the pumps show what it drew.
TEST_F(EffectPluginTest, AnEffectMayShowItsDrawingThroughBackBuffer) {
  std::vector<uint32_t> seen;
  // Adds one sample per pump, so three samples also prove three pumps.
  scope_.backend.onPumpInput = [&] { seen.push_back(WindowPixel(20, 20)); };
  const DirtyRectT rect{10, 10, 30, 30};
  RunEffect(99, 100, "effect.dll/0,255,0,refresh", &rect);
  scope_.backend.onPumpInput = nullptr;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen, (std::vector<uint32_t>{0x00FF00, 0x00FF00, 0x00FF00}));
  // Whatever the plug-in showed, the end result is NextImage's picture.
  EXPECT_EQ(WindowPixel(20, 20), kNextRgb);
}

// Showing the menu bar in full-screen mode shrinks the client area, and
// with it the window's picture, while the plug-in still draws.
TEST_F(EffectPluginTest, TheWindowMayChangeItsSizeWhileTheEffectDraws) {
  // Runs at every pump, so the window's picture has already changed its size when the plug-in
  // draws again.
  scope_.backend.onPumpInput = [&] { platform::SetWindowHasMenu(engine_.window, true); };
  RunEffect(99, 100, "effect.dll/255,0,0", nullptr);
  scope_.backend.onPumpInput = nullptr;
  EXPECT_EQ(Effect().doEvents, 3);
  // Without a smaller window the rest of this test would prove nothing, hence ASSERT.
  ASSERT_LT(Window().height, kPluginH);
  EXPECT_EQ(WindowPixel(0, 0), kNextRgb);
  // The last row is taken from the present height; kPluginH - 1 is no longer a row of the window.
  EXPECT_EQ(WindowPixel(kPluginW - 1, Window().height - 1), kNextRgb);
}

TEST_F(EffectPluginTest, TheRectangleIsClampedToTheScreen) {
  // Each edge is held to the screen by itself, 0..63 across and 0..47 down. A rectangle wholly
  // outside is therefore not dropped but becomes the single pixel in the corner, as for {100, 200,
  // 300, 400}.
  struct Case {
    DirtyRectT given;
    VelmRect handed;
  } cases[] = {
      {{-5, -3, 70, 50}, {0, 0, kPluginW - 1, kPluginH - 1}},
      {{3, 4, 5, 6}, {3, 4, 5, 6}},
      {{100, 200, 300, 400}, {kPluginW - 1, kPluginH - 1, kPluginW - 1, kPluginH - 1}},
      {{-1, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    RunEffect(99, 10, "effect.dll/0,0,0", &c.given);
    const VelmRect& r = Effect().rect;
    EXPECT_EQ((std::array<int32_t, 4>{r.left, r.top, r.right, r.bottom}),
              (std::array<int32_t, 4>{c.handed.left, c.handed.top, c.handed.right, c.handed.bottom}))
        << c.given.left << "," << c.given.top << "," << c.given.right << "," << c.given.bottom;
  }
  // Without a rectangle: the whole screen.
  RunEffect(99, 10, "effect.dll", nullptr);
  EXPECT_EQ(Effect().rect.right, kPluginW - 1);
  EXPECT_EQ(Effect().rect.bottom, kPluginH - 1);
  // A name without a slash gives empty parameters, not a null pointer.
  EXPECT_STREQ(Effect().params, "");
}

// Speed 1 halves the time and skipping divides it by 8, dropping fractions: 401 becomes 200, 50,
// or 25 with both. Speed 2 leaves the plug-in out, and so does effectCut, but that only while
// skipping.
TEST_F(EffectPluginTest, SpeedAndSkippingDivideTheTimeOrLeaveThePlugInOut) {
  struct Case {
    int32_t speed, cut, skip;
    bool called;
    int32_t time;
  } cases[] = {
      {0, 0, 0, true, 401}, {1, 0, 0, true, 200}, {0, 0, 1, true, 50}, {1, 0, 1, true, 25},
      {0, 1, 0, true, 401}, {0, 1, 1, false, 0},  {2, 0, 0, false, 0}, {2, 0, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << " cut " << c.cut << " skip " << c.skip);
    effectSpeed = c.speed;
    effectCut = c.cut;
    skipMode = c.skip;
    // The record counts over all cases, so only the difference belongs to this one.
    const int32_t before = Effect().calls;
    // An impossible time, so that the value of an earlier case cannot pass for a new one.
    Effect().time = -1;
    RunEffect(99, 401, "effect.dll/1,2,3", nullptr);
    EXPECT_EQ(Effect().calls - before, c.called ? 1 : 0);
    if (c.called) {
      EXPECT_EQ(Effect().time, c.time);
    }
    // Either way the new picture is on the screen.
    EXPECT_EQ(PixelAt(BackBuffer, 0, 0), kNext);
    // The case has just put the new picture into BackBuffer; without the old one back, the next
    // case could not tell whether it was copied again.
    test::FillBgr(BackBuffer, kOld);
  }
}

TEST_F(EffectPluginTest, AnEffectDllWithoutEffectIsFatal) {
  Install("layer", "layer.dll");
  // In turn: a library without the Effect entry, a file that does not exist, an empty name, and
  // "effect", which does not find effect.dll because a name without an extension is only completed
  // with .so.
  for (const char* mask : {"layer.dll/1", "nothing.dll/1", "", "effect"}) {
    SCOPED_TRACE(mask);
    const RecordedBox box = test::ExpectFatal(scope_, [&] { RunEffect(99, 100, mask, nullptr); });
    EXPECT_EQ(box.title, "エラー");
    EXPECT_EQ(test::Message(box), "エフェクトに指定したDLLが不正です");
  }
}

// ---- exec_dll -----------------------------------------------------------------------------

TEST_F(PluginTest, ExecDllAnswersThroughGetretAndAskedForItRepaints) {
  Install("exec", "exec.dll");
  // Kept from before the run, because the window is gone when the script ends and the plug-in's
  // answer has to be compared with the handle it saw.
  const platform::WindowHandle window = engine_.window;
  Main("exec_dll \"exec.dll/size\"\ngetret $1\ngetret %2\n");
  EXPECT_EQ(StrVariables[1].view(), "64 48 48 1");
  EXPECT_EQ(NumVariables[2], int32_t(window));
  platform::UpdateWindow(engine_.window);
  EXPECT_EQ(test::windowLog.paints, 0) << "a result of 0 repaints nothing";

  // Called directly: the end of a script run destroys the window.
  ExecDll("exec.dll/!size");
  // UpdateWindow paints only if something is invalid, so the one paint counted below comes from
  // the request the plug-in made.
  platform::UpdateWindow(engine_.window);
  EXPECT_EQ(test::windowLog.paints, 1);

  // A whole buffer without a NUL ends one byte early.
  Main("exec_dll \"exec.dll/full\"\ngetret $3\n");
  EXPECT_EQ(StrVariables[3].view(), std::string(255, 'q'));

  // In the define block as well; getret belongs to the main script.
  Define("exec_dll \"exec.dll/sprite 1000\"\n");
  // The answer is kept from the define block until a command of the main script fetches it.
  Main("getret $4\n");
  EXPECT_EQ(StrVariables[4].view(), "0 -7 -7 -7 0");
}

TEST_F(PluginTest, WhileAnExecPlugInRunsPaintingLeavesTheWindowAlone) {
  Install("exec", "exec.dll");
  // Leaves a paint waiting, which the plug-in's first pump will deliver while the plug-in is still
  // running.
  platform::InvalidateRect(engine_.window, nullptr, false);
  Main("exec_dll \"exec.dll/events 3\"\ngetret $1\n");
  EXPECT_EQ(StrVariables[1].view(), "3 0");
  EXPECT_EQ(test::windowLog.paints, 1);
  // The one paint arrived during the plug-in's run. It is answered, so it does not come again, but
  // the window is marked busy at that time.
  EXPECT_EQ(test::windowLog.paintsWhileBusy, 1);
  // The mark has to be taken back after the call, or later paints would be treated as if the
  // plug-in were still running.
  EXPECT_EQ(MoviePlayer.windowBusy, 0);
}

TEST_F(PluginTest, ExecDllNeedsVelmPlugInMain) {
  Install("layer", "layer.dll");
  // A library without the entry, a missing file and an empty name all end in the same message.
  for (const char* line : {"exec_dll \"layer.dll/x\"", "exec_dll \"missing.dll\"", "exec_dll \"\""}) {
    SCOPED_TRACE(line);
    const RecordedBox box = MainError(std::string(line) + "\n");
    EXPECT_EQ(box.title, "エラー");
    EXPECT_EQ(test::Message(box), "exec_dllへのDLL指定が不正です");
  }
}

// ---- the registration tables ------------------------------------------------------------

TEST_F(PluginTest, RegistrationsAreLowerCasedAsciiOnlyAndFiftyAtMost) {
  // The three commands differ only in their table, counter and message, so pointers to these let
  // one loop test them all.
  struct Table {
    const char* command;
    std::string* entries;
    int32_t* count;
    const char* fullMessage;
  } tables[] = {
      {"arc", ArchivePluginTable.data(), &archivePluginCount, "SPI設定が多すぎます。"},
      {"spi", PictureLoaderTable.data(), &pictureLoaderCount, "SPI設定が多すぎます。"},
      {"soundpressplgin", SoundPluginTable.data(), &soundDecoderCount, "Sound press plug-in設定が多すぎます。"},
  };
  for (const Table& t : tables) {
    SCOPED_TRACE(t.command);
    // Each command starts from empty tables, so that the counts below are exact.
    ClearPluginTables();
    const std::string c = t.command;
    // "ア" is 0x83 0x41 and "ソ" 0x83 0x5C: trail bytes stay as they are.
    Define(c + " \"Data\\ARC.QXA|QXUnArc.DLL\"\n" + c + " \"アソA.Dll|OGG\"\n");
    ASSERT_EQ(*t.count, 2);
    // Lower-casing covers the whole entry, the file names on both sides of the bar.
    EXPECT_EQ(t.entries[0], "data\\arc.qxa|qxunarc.dll");
    // The trail byte 0x41 has the value of an ASCII "A". Changing it to 0x61 would make another
    // character of the pair, while the real "A" after the two characters does become small.
    EXPECT_EQ(t.entries[1], test::Sjis("アソ") + "a.dll|ogg");

    std::string many;
    // Two entries are there already, so 48 more fill the table to exactly 50.
    for (int i = 2; i < 50; ++i) many += c + " \"x|y\"\n";
    Define(many);
    EXPECT_EQ(*t.count, 50);
    const RecordedBox box = DefineError(c + " \"x|y\"\n");
    EXPECT_EQ(box.title, "エラー");
    EXPECT_EQ(test::Message(box), t.fullMessage);
    // The refused entry was not counted.
    EXPECT_EQ(*t.count, 50);
  }
}

// ---- picture plug-ins ------------------------------------------------------------------------

class PicturePluginTest : public PluginTest {
 protected:
  PicturePluginTest() {
    // Installed and registered in mixed case. The registration is lower-cased, so loading
    // "picture.dll" also depends on the file lookup ignoring case.
    Install("picture", "Picture.DLL");
    Define("spi \"Picture.DLL|TPC\"\n");
  }
  PictureRecord& Picture() {
    // Asked for in small letters because the cache compares names as written, and the loader uses
    // the lower-cased registration.
    PictureRecord* r = Record<PictureRecord>("picture.dll", "picture_record");
    EXPECT_NE(r, nullptr);
    static PictureRecord none;
    return r ? *r : none;
  }
};

TEST_F(PicturePluginTest, AFileWithThePlugInsExtensionLoadsThroughItFromDisk) {
  game_.Write("pic.tpc", "TPIC 3 2 10 20 30");
  Surface s;
  // Neither the file on disk nor the registered extension is spelt like this; both comparisons
  // ignore case.
  LoadImageToSurface(s, "PIC.TPC");
  ASSERT_TRUE(s.HasImage());
  EXPECT_EQ(s.dib.width, 3);
  EXPECT_EQ(s.dib.height, 2);
  EXPECT_EQ(s.dib.BitCount(), 24);
  // Rows in the right order: y from the top.
  EXPECT_EQ(PixelAt(s, 0, 0), (Bgr{10, 20, 30}));
  // The plug-in adds x to blue and y to green, so these two pixels tell mirrored columns from
  // swapped rows.
  EXPECT_EQ(PixelAt(s, 2, 0), (Bgr{12, 20, 30}));
  EXPECT_EQ(PixelAt(s, 0, 1), (Bgr{10, 21, 30}));
  const PictureRecord& r = Picture();
  EXPECT_EQ(r.calls, 1);
  // Flag 0 with length 0 is a load by path; a load from memory has flag 1 and the number of bytes.
  EXPECT_EQ(r.lastFlag, 0);
  EXPECT_EQ(r.lastLength, 0);
  EXPECT_TRUE(r.progressWasNull);
  EXPECT_EQ(r.userData, 0);

  // A palette comes through with the header.
  game_.Write("pal.tpc", "TPAL 4 2");
  Surface p;
  LoadImageToSurface(p, "pal.tpc");
  ASSERT_TRUE(p.HasImage());
  EXPECT_EQ(p.dib.BitCount(), 8);
  EXPECT_EQ(p.dib.paletteSize, 256);
  uint8_t bgr[3];
  // Goes through the palette, so a lost or shifted palette would give a wrong colour here even if
  // the indexes were right.
  DibPixelBgr(p.dib, 0, 1, bgr);
  EXPECT_EQ((Bgr{bgr[0], bgr[1], bgr[2]}), (Bgr{0, 0, 255}));
  DibPixelBgr(p.dib, 3, 0, bgr);
  EXPECT_EQ((Bgr{bgr[0], bgr[1], bgr[2]}), (Bgr{255, 0, 0}));

  // Through a command.
  Main("bg \"pic.tpc\",1\n");
  EXPECT_EQ(backgroundName, "pic.tpc");
  // One call for each of the three loads, although bg loads a picture that had been loaded before.
  EXPECT_EQ(Picture().calls, 3);
}

TEST_F(PicturePluginTest, APlugInThatFailsOrGivesNoPictureIsAFailedLoad) {
  // The first plug-in call reports an error, the second hands back a picture of no width. The
  // loader treats both alike.
  struct Case {
    const char* what;
    const char* bytes;
  } cases[] = {
      {"an error", "nonsense"},
      {"no width", "TZERO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game_.Write("bad.tpc", c.bytes);
    Surface s;
    const RecordedBox box = test::ExpectFatal(scope_, [&] { LoadImageToSurface(s, "bad.tpc"); });
    EXPECT_EQ(box.title, "エラー");
    EXPECT_EQ(test::Message(box), "ロード失敗!");
    // The same load once more: with errors ignored there is no box, and the surface simply stays
    // without an image.
    ignoreLoadErrors = 1;
    Surface quiet;
    LoadImageToSurface(quiet, "bad.tpc");
    EXPECT_FALSE(quiet.HasImage());
    // Back to 0, or the next case would get no fatal box.
    ignoreLoadErrors = 0;
  }
  // Rows shorter than the header promises: what the block holds, black
  // beyond it, nothing read past it.
  game_.Write("short.tpc", "TSHORT");
  Surface part;
  LoadImageToSurface(part, "short.tpc");
  ASSERT_TRUE(part.HasImage());
  EXPECT_EQ(part.dib.width, 64);
  EXPECT_EQ(part.dib.height, 64);
  // A DIB starts with its bottom row, so y = 63 comes first in the block. Pixel 4 is at bytes 12
  // to 14, which the short block still holds; pixel 20 at byte 60 is already beyond its end, and
  // so is the top row.
  EXPECT_EQ(PixelAt(part, 4, 63), (Bgr{0xAB, 0xAB, 0xAB}));
  EXPECT_EQ(PixelAt(part, 20, 63), (Bgr{0, 0, 0}));
  EXPECT_EQ(PixelAt(part, 0, 0), (Bgr{0, 0, 0}));

  // No plug-in for the extension.
  game_.Write("pic.xyz", "TPIC 1 1 0 0 0");
  Surface s;
  const RecordedBox box = test::ExpectFatal(scope_, [&] { LoadImageToSurface(s, "pic.xyz"); });
  // Not the plug-in loader's box: with no plug-in to ask, the load ends with the message that
  // names the file.
  EXPECT_EQ(box.title, "ロードエラー");
  EXPECT_EQ(test::Message(box), "ファイルpic.xyzを開けません。");
}

TEST_F(PicturePluginTest, AnArchivedFileReachesThePlugInInMemory) {
  const std::string bytes = "TPIC 2 2 40 50 60";
  game_.Write("arc.qxa", pack::WriteQxa({pack::StoredMember("room.tpc", bytes), pack::StoredMember("none.tpc", "")}));
  // Archives are off by default, and the picture exists only inside one.
  archivesEnabled = true;
  Surface s;
  LoadImageToSurface(s, "room.tpc");
  ASSERT_TRUE(s.HasImage());
  // Blue 40 + 1 for x, green 50 + 1 for y, red unchanged.
  EXPECT_EQ(PixelAt(s, 1, 1), (Bgr{41, 51, 60}));
  EXPECT_EQ(Picture().lastFlag, 1);
  EXPECT_EQ(Picture().lastLength, int32_t(bytes.size()));
  // An empty member is memory mode too, never a file named "". The plug-in
  // refuses it, so the loader goes on to a copy of it, which fails as well.
  test::TempDir temp;
  tempFolder = temp.path() + "/";
  ignoreLoadErrors = 1;
  // lastFlag keeps only the latest call, and the load by path follows the one from memory. This
  // counter is what shows that the memory call took place.
  const int32_t memoryCalls = Picture().memoryCalls;
  Surface empty;
  LoadImageToSurface(empty, "none.tpc");
  // Cleared because the folder belongs to this test and is gone after it.
  tempFolder.clear();
  EXPECT_FALSE(empty.HasImage());
  EXPECT_EQ(Picture().lastFlag, 0);  // the copy, by its path
  EXPECT_EQ(Picture().memoryCalls, memoryCalls + 1);
}

// Bytes select memory mode and need no name; a null pointer selects the file by its path.
TEST_F(PicturePluginTest, CallPictureLoaderInBothModes) {
  PluginPicture out;
  const std::string bytes = "TPIC 5 1 0 0 0";
  ASSERT_TRUE(CallPictureLoader("picture.dll", "", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out));
  EXPECT_EQ(out.info.size() >= kBmpInfoHeaderBytes, true);
  EXPECT_EQ(out.bits.size(), 16u);  // one row of 15 bytes, padded
  const std::string bad = "TPIC 0 0 0 0 0";
  // A picture of size 0 counts as a failure even though the plug-in could read the text.
  EXPECT_FALSE(CallPictureLoader("picture.dll", "", reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), out));
  // The pixels of the successful call before are gone, so a caller cannot take them for the result
  // of the failed one.
  EXPECT_TRUE(out.bits.empty());
  EXPECT_FALSE(CallPictureLoader("picture.dll", "no such file", nullptr, 0, out));
  // A DLL that cannot be loaded gives the same quiet false as a plug-in that refuses the file; the
  // fatal box is left to the caller.
  EXPECT_FALSE(CallPictureLoader("nothing.dll", "x", nullptr, 0, out));
}

}  // namespace
}  // namespace velm
