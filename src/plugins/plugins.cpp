/*
 * Connects plug-in DLLs to the engine: layers drawn during composition, effects that carry the
 * screen to the next image, DLLs a script runs directly, and picture loaders. Layer, effect and
 * exec plug-ins are named by one text, split into DLL and parameters before the entry points are
 * looked up. An effect gets the engine's surfaces as device contexts and a private picture in
 * place of the window; effectPluginDrawing is set while it runs, so that callbacks show that
 * picture. Layer messages and exec plug-ins answer through the shared retValue and retString.
 */
#include "plugins/plugins.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "commands/executor.h"
#include "core/engine.h"
#include "core/lexer.h"
#include "core/expr.h"
#include "core/run_loop.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "graphics/compose.h"
#include "graphics/effect.h"
#include "graphics/effect_kernels.h"
#include "graphics/image_load.h"
#include "graphics/surface.h"
#include "graphics/window_area.h"
#include "input/input.h"
#include "platform/platform.h"
#include "sound/sound.h"

namespace velm {

std::array<std::string, kMaxArchivePlugins> ArchivePluginTable;
int32_t archivePluginCount = 0;
LayerTableT LayerTable;

void ClearPluginTables() {
  for (std::string& entry : ArchivePluginTable) entry.clear();
  archivePluginCount = 0;
  for (std::string& entry : PictureLoaderTable) entry.clear();
  pictureLoaderCount = 0;
  ClearSoundPluginTable();
}

// Splits at the first slash only: "fx.dll/a/b" gives "fx.dll" and "a/b". Without a slash the whole
// text is the DLL and the parameters are empty.
void SplitDllAndParams(const std::string& text, std::string& dll, std::string& params) {
  const size_t slash = text.find('/');
  dll = text.substr(0, slash);
  params = slash == std::string::npos ? std::string() : text.substr(slash + 1);
}

// ---- layers ---------------------------------------------------------------------

void LoadLayerPlugin() {
  const int32_t n = EvalIntExpr();
  // Nothing below checks n again before it indexes the table, so ScriptError must not return here.
  if (n < 0 || n >= kLayerCount) ScriptError(SJ("エラー"), SJ("レイヤ番号が不正です"));
  LayerSlot& slot = LayerTable.slots[size_t(n)];
  ExpectComma();
  slot.interval = EvalIntExpr();
  ExpectComma();
  std::string text, dll;
  ReadStringExpr(text);
  SplitDllAndParams(text, dll, slot.params);
  // Each of these pointers is tested before it is called, so a layer DLL need not have all five
  // functions.
  slot.initialize = GetPluginEntry<VelmLayerInitializeFn>(dll, "Initialize");
  slot.finalize = GetPluginEntry<VelmLayerFinalizeFn>(dll, "Finalize");
  slot.draw = GetPluginEntry<VelmLayerDrawFn>(dll, "Draw");
  slot.timer = GetPluginEntry<VelmLayerTimerFn>(dll, "Timer");
  slot.message = GetPluginEntry<VelmLayerMessageFn>(dll, "Message");
}

void InitializeLayerPlugins() {
  for (LayerSlot& slot : LayerTable.slots) {
    // The text belongs to the slot, so a plug-in that keeps the pointer can use it only until the
    // slot is loaded again.
    if (slot.initialize) slot.initialize(slot.params.c_str());
  }
}

void FinalizeLayerPlugins() {
  // The fatal error, the close, the end system call and `end` all come
  // here, one after another on some roads out: a plug-in is finalized once.
  if (LayerTable.finalized) return;
  // Set before the loop, so a finalizer that leads back here does not start a second round.
  LayerTable.finalized = true;
  for (LayerSlot& slot : LayerTable.slots) {
    if (slot.finalize) slot.finalize();
  }
}

void CallLayerDraw(int32_t layer, uint8_t* bits, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (layer < 0 || layer >= kLayerCount || !bits) return;
  const LayerSlot& slot = LayerTable.slots[size_t(layer)];
  if (!slot.draw) return;
  // Composition's clip runs one column and row past the area, and is
  // (0, 0, W, H) for the whole screen; a plug-in takes the edges as
  // inclusive, so it is handed no pixel outside NextImage.
  const VelmRect clip{std::max(left, 0), std::max(top, 0), std::min(right, ScreenSize.width - 1),
                      std::min(bottom, ScreenSize.height - 1)};
  // An area wholly off the screen comes out reversed: on an 800-wide screen, left 800 meets a
  // right of at most 799.
  if (clip.left > clip.right || clip.top > clip.bottom) return;
  slot.draw(bits, &clip);
}

bool TickLayer(int32_t layer, uint32_t now) {
  if (layer < 0 || layer >= kLayerCount) return false;
  LayerSlot& slot = LayerTable.slots[size_t(layer)];
  // Unsigned subtraction carries over the clock's wrap: from 0xFFFFFFF0 to 0x10 is 32. More than
  // the interval must have passed, so an interval of 50 fires at 51; an interval of 0 turns the
  // timer off.
  if (slot.interval == 0 || now - slot.lastTick <= uint32_t(slot.interval)) return false;
  // Counted from now and not from the time it was due, so ticks missed during a long frame are not
  // made up.
  slot.lastTick = now;
  return slot.timer && slot.timer() != 0;
}

bool SendLayerMessage(int32_t layer, const std::string& text) {
  // The range test comes first because the table is indexed in the same condition.
  if (layer < 0 || layer >= kLayerCount || !LayerTable.slots[size_t(layer)].message) {
    ScriptError(SJ("エラー"), SJ("そのレイヤにはメッセージ関数がありません。"));
  }
  const bool changed = LayerTable.slots[size_t(layer)].message(text.c_str(), &retValue, retString) != 0;
  // The plug-in may have filled the whole buffer.
  retString[sizeof retString - 1] = '\0';
  return changed;
}

// ---- device contexts ---------------------------------------------------------------

namespace {

// One context for each target, refilled on every request: a pointer handed out earlier sees the
// new values.
VelmDeviceContext backBufferContext, nextImageContext, windowContext;
// The window an effect plug-in draws on is a screen-sized picture of our
// own, copied into the window's picture whenever it is shown: the window's
// picture may be reallocated under the plug-in's pointer while it pumps
// messages (in full-screen mode the menu bar takes part of the client area).
std::vector<uint32_t> effectWindowPixels;

// A surface without an image gives a zeroed context and not a null pointer, so RunEffectDll can
// read bits from the result without a test.
VelmDC SurfaceContext(VelmDeviceContext& dc, Surface& s) {
  Dib& d = s.dib;
  if (!d.HasImage() || d.bits.empty()) {
    dc = VelmDeviceContext{};
    return &dc;
  }
  dc.width = d.width;
  dc.height = d.height;
  dc.bitCount = d.BitCount();
  dc.stride = d.Stride();
  dc.bits = d.bits.data();
  return &dc;
}

// Top-down rows of 0x00RRGGBB, the part both pictures have.
void CopyPictureRows(const uint32_t* from, int32_t fromW, int32_t fromH, uint32_t* to, int32_t toW, int32_t toH) {
  const int32_t w = std::min(fromW, toW), h = std::min(fromH, toH);
  for (int32_t y = 0; y < h && w > 0; ++y) std::copy_n(from + size_t(y) * fromW, w, to + size_t(y) * toW);
}

// Asked for afresh at each use, since the size may have changed. The pixel count is checked here
// because the row copies go by width and height alone.
platform::WindowPicture* MainWindowPicture() {
  if (!enginePtr || !enginePtr->window) return nullptr;
  platform::WindowPicture& p = platform::GetWindowPicture(enginePtr->window);
  if (p.width <= 0 || p.height <= 0 || p.pixels.size() < size_t(p.width) * size_t(p.height)) return nullptr;
  return &p;
}

// Starts as what the window shows.
VelmDC WindowContext() {
  windowContext = VelmDeviceContext{};
  effectWindowPixels.clear();
  const int32_t W = ScreenSize.width, H = ScreenSize.height;
  const platform::WindowPicture* p = MainWindowPicture();
  if (!p || W <= 0 || H <= 0) return &windowContext;
  // Black wherever the window's picture is smaller than the screen.
  effectWindowPixels.assign(size_t(W) * size_t(H), 0);
  CopyPictureRows(p->pixels.data(), p->width, p->height, effectWindowPixels.data(), W, H);
  windowContext.width = W;
  windowContext.height = H;
  windowContext.bitCount = 32;
  windowContext.stride = W * 4;
  windowContext.bits = reinterpret_cast<uint8_t*>(effectWindowPixels.data());
  return &windowContext;
}

void CopyEffectWindowToPicture() {
  platform::WindowPicture* p = MainWindowPicture();
  if (!p || effectWindowPixels.empty()) return;
  CopyPictureRows(effectWindowPixels.data(), windowContext.width, windowContext.height, p->pixels.data(), p->width,
                  p->height);
}

bool Skipping() { return skipMode != 0 || IsSkipKeyDown() != 0; }

}  // namespace

VelmDC BackBufferDC() { return SurfaceContext(backBufferContext, BackBuffer); }
VelmDC NextImageDC() { return SurfaceContext(nextImageContext, NextImage); }

bool effectPluginDrawing = false;

void ShowEffectPluginDrawing() {
  if (!effectPluginDrawing || effectWindowPixels.empty() || !MainWindowPicture()) return;
  CopyEffectWindowToPicture();
  platform::PresentWindow(enginePtr->window);
}

void RefreshWindowFromBackBuffer() {
  const Dib& d = BackBuffer.dib;
  // BgrToPicture needs 24-bit rows, so a back buffer of another depth goes the direct way even
  // during an effect.
  if (!effectPluginDrawing || effectWindowPixels.empty() || !d.HasImage() || d.BitCount() != 24) {
    CopyBackBufferToWindow(0, 0, ScreenSize.width, ScreenSize.height);
    return;
  }
  // The window the effect draws on is ours: the next pump would cover a
  // copy into the window's picture alone.
  const int32_t w = std::min(windowContext.width, d.width), h = std::min(windowContext.height, d.height);
  for (int32_t y = 0; y < h && w > 0; ++y) {
    effect::BgrToPicture(effectWindowPixels.data() + size_t(y) * size_t(windowContext.width), d.Row(y), w);
  }
  ShowEffectPluginDrawing();
}

// ---- effect and exec plug-ins --------------------------------------------------------

void RunEffectDll(int32_t time, const std::string& dllAndParams, int32_t left, int32_t top, int32_t right,
                  int32_t bottom) {
  const int32_t W = ScreenSize.width, H = ScreenSize.height;
  // Edges are inclusive: a right of 800 on an 800-wide screen becomes 799. The inner max keeps the
  // limit at 0 if the screen has no size.
  auto clampEdge = [](int32_t v, int32_t last) { return std::min(std::max(v, 0), std::max(last, 0)); };
  VelmRect rect{clampEdge(left, W - 1), clampEdge(top, H - 1), clampEdge(right, W - 1), clampEdge(bottom, H - 1)};
  // A time of 1000 becomes 500 at effectSpeed 1, and 62 when the player is also skipping and
  // effectCut is off.
  if (effectSpeed == 1) time /= 2;
  if (Skipping() && !effectCut) time /= 8;
  std::string dll, params;
  SplitDllAndParams(dllAndParams, dll, params);
  const auto effect = GetPluginEntry<VelmEffectFn>(dll, "Effect");
  if (!effect) ScriptError(SJ("エラー"), SJ("エフェクトに指定したDLLが不正です"));
  VelmDC dest = BackBufferDC(), src = NextImageDC();
  // Set before WindowContext runs and cleared as soon as the plug-in returns: VelmDoEvents and
  // VelmRefreshWindow, called from inside the effect, choose their way by it.
  effectPluginDrawing = true;
  effect(WindowContext(), dest, src, dest->bits, src->bits, &rect, params.c_str(), time);
  effectPluginDrawing = false;
  CopyEffectWindowToPicture();
  // The swap gives the memory back, which clear would not. It has to follow the copy above, which
  // reads these pixels.
  std::vector<uint32_t>().swap(effectWindowPixels);
  const int32_t w = rect.right - rect.left + 1, h = rect.bottom - rect.top + 1;
  // Whatever the plug-in left behind, the rectangle ends as the next image in the back buffer and
  // on the window, so an effect that draws nothing still completes the change.
  BackBuffer.BltIntoSurface(rect.left, rect.top, w, h, NextImage, rect.left, rect.top);
  CopyBackBufferToWindow(rect.left, rect.top, w, h);
  DirtyRect = DirtyRectT{};
  platform::Sleep(uint32_t(std::max(effectPause, 0)));
}

void ExecDll(const std::string& dllAndParams) {
  std::string dll, params;
  SplitDllAndParams(dllAndParams, dll, params);
  const auto main = GetPluginEntry<VelmPlugInMainFn>(dll, "VelmPlugInMain");
  if (!main) ScriptError(SJ("エラー"), SJ("exec_dllへのDLL指定が不正です"));
  MoviePlayer.windowBusy = 1;
  const int32_t result = main(nullptr, enginePtr ? enginePtr->window : 0, params.c_str(), &retValue, retString);
  MoviePlayer.windowBusy = 0;
  retString[sizeof retString - 1] = '\0';
  // Only a result of exactly 1 asks for a repaint of the window.
  if (result == 1 && enginePtr && enginePtr->window) platform::InvalidateRect(enginePtr->window, nullptr, false);
}

// ---- picture plug-ins ------------------------------------------------------------------

namespace {

// Read byte by byte, so neither alignment nor the host's byte order matters.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A block from the plug-in's malloc: never read past what it allocated.
void CopyBlock(const void* block, size_t want, std::vector<uint8_t>& out) {
  // Holds only for a pointer that malloc returned. The usable size can be a little more than was
  // asked for, but not less; a null block counts as 0 and leaves out empty.
  const size_t have = block ? malloc_usable_size(const_cast<void*>(block)) : 0;
  const size_t n = std::min(want, have);
  const auto* p = static_cast<const uint8_t*>(block);
  out.assign(p, p + n);
}

}  // namespace

// Hands the plug-in either the file's bytes with their length and a 1, or a path with two zeros
// when data is null. The result is copied into out, which is left empty on failure.
bool CallPictureLoader(const std::string& dll, const std::string& path, const uint8_t* data, size_t length,
                       PluginPicture& out) {
  out = PluginPicture{};
  const auto getPicture = GetPluginEntry<VelmGetPictureFn>(dll, "GetPicture");
  if (!getPicture) return false;
  // The plug-in takes the length as a signed 32-bit number.
  if (data && length > size_t(INT32_MAX)) return false;
  void* info = nullptr;
  void* bits = nullptr;
  const int32_t result = data ? getPicture(reinterpret_cast<const char*>(data), int32_t(length), 1, &info, &bits,
                                           nullptr, 0)
                              : getPicture(path.c_str(), 0, 0, &info, &bits, nullptr, 0);
  bool ok = result == 0 && info && bits;
  if (ok) {
    // The header, then as many palette entries as it can name.
    CopyBlock(info, kBmpInfoHeaderBytes + 4 * 65536, out.info);
    ok = out.info.size() >= kBmpInfoHeaderBytes;
  }
  if (ok) {
    const uint8_t* h = out.info.data();
    // Widened to 64 bits before the sign is changed below, since the lowest 32-bit height has no
    // positive counterpart. A negative height means top-down rows, and only its size counts here.
    const int64_t width = int32_t(Le32(h + 4)), height = int32_t(Le32(h + 8));
    const int64_t depth = h[14] | h[15] << 8;
    const uint64_t rows = uint64_t(height < 0 ? -height : height);
    const uint64_t stride = width > 0 ? uint64_t(DibStride(width, depth)) : 0;
    // The stride is bounded before it is multiplied, to keep a wild header from overflowing the
    // product. Width 3 at 24 bits is a stride of 12, and height -2 makes 24 bytes. A width of 0 or
    // less, no rows or too long a stride ends as 0, which the next line refuses.
    const uint64_t size = rows && stride <= uint64_t(kMaxImageBytes) ? stride * rows : 0;
    ok = size > 0 && size <= uint64_t(kMaxImageBytes);
    // May copy fewer than size bytes when the plug-in's block is smaller, so go by the length of
    // out.bits and not by the header.
    if (ok) CopyBlock(bits, size_t(size), out.bits);
  }
  // Blocks are the program's to free only when the plug-in succeeded.
  if (result == 0) {
    std::free(info);
    std::free(bits);
  }
  if (!ok) out = PluginPicture{};
  return ok;
}

}  // namespace velm
