/* velm plug-ins: the entries a plug-in may define and the 20 functions the
 * program exports for plug-ins to call.
 *
 * A plug-in is a shared object (ELF) with the C calling convention. A script
 * that names "foo.dll" loads foo.dll from the game folder when that file is
 * an ELF object, else foo.so beside it; nothing is loaded from the system's
 * library path. Build a plug-in with, for example,
 *   cc -shared -fPIC -fexceptions -o foo.so foo.c
 * and leave the exported functions undefined: the program resolves them
 * when it loads the plug-in.
 *
 * Integers are the fixed-width types below; strings are NUL-terminated
 * Shift-JIS. A plug-in is called on the main thread only and must call the
 * exports from inside one of its entries.
 */
#ifndef VELM_PLUGIN_H
#define VELM_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The main window. 0 is no window. */
typedef uint32_t VelmWindow;

/* A device context: what a plug-in sees of a picture it may read and draw
 * into. The program hands out contexts for BackBuffer (the destination, what
 * the window shows), NextImage (the source, what transitions reveal) and,
 * during an effect, the window itself. A plug-in may also fill one in over
 * its own memory and pass it to BltSpriteTo or BltBGTo.
 *
 *   bitCount 24: B, G, R bytes, the bottom row first in memory, each row
 *                padded to a multiple of 4 bytes (stride bytes apart);
 *   bitCount 32: 0x00RRGGBB words in native order, the top row first.
 *
 * `bits` points at the first row in memory. The rows stay where they are
 * until the entry that received the context returns. */
typedef struct VelmDeviceContext {
  int32_t width;
  int32_t height;
  int32_t bitCount;
  int32_t stride;
  uint8_t* bits;
} VelmDeviceContext;
typedef VelmDeviceContext* VelmDC;

/* Rectangles handed to plug-ins: every edge inclusive. */
typedef struct VelmRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} VelmRect;

/* Filled by AllocDIB. On LP64 (x86-64 and AArch64 Linux) the layout is:
 *   offset 0 width, 4 height, 8 paletteSize, 12 (padding), 16 bits;
 *   24 bytes in all.
 * `bits` is a copy of the image's pixel rows as the program holds them
 * (bottom row first, each row padded to a multiple of 4 bytes) that belongs
 * to the plug-in until it passes the record to FreeDIB. paletteSize is 0 for
 * 24-bit images; the palette itself is not copied. */
typedef struct PluginDib {
  int32_t width;
  int32_t height;
  int32_t paletteSize;
  uint8_t* bits;
} PluginDib;

/* ---- entries a plug-in defines (by these names) ------------------------ */

/* Effect plug-ins (transition type 99): draw the transition from `dest`
 * (BackBuffer) towards `src` (NextImage) on the window context `window`
 * over the rectangle within `time` ms, calling VelmDoEvents between steps.
 * The program copies the rectangle of NextImage into BackBuffer and the
 * window afterwards. */
typedef void (*VelmEffectFn)(VelmDC window, VelmDC dest, VelmDC src, uint8_t* destBits, uint8_t* srcBits,
                             const VelmRect* rect, const char* params, int32_t time);

/* Layer plug-ins: a sprite named "*N" is layer N's placeholder.
 *   Initialize(params)          once the define block ends;
 *   Finalize()                  at most once, when the program ends;
 *   Timer() -> nonzero          when the layer's picture changed;
 *   Draw(nextImageBits, clip)   draws the layer into NextImage's rows;
 *   Message(text, &retValue, retString[256]) -> nonzero when the picture
 *                               changed. */
typedef void (*VelmLayerInitializeFn)(const char* params);
typedef void (*VelmLayerFinalizeFn)(void);
typedef int32_t (*VelmLayerTimerFn)(void);
typedef void (*VelmLayerDrawFn)(uint8_t* nextImageBits, const VelmRect* clip);
typedef int32_t (*VelmLayerMessageFn)(const char* message, int32_t* retValue, char* retString);

/* exec_dll plug-ins: VelmPlugInMain(instance, window, params, &retValue,
 * retString[256]) -> 1 to have the window repainted from BackBuffer.
 * `instance` is opaque and may be null. */
typedef int32_t (*VelmPlugInMainFn)(void* instance, VelmWindow window, const char* params, int32_t* retValue,
                                    char* retString);

/* Picture plug-ins (spi): GetPicture(buffer, length, flag, &info, &bits,
 * progress, userData) -> 0 on success.
 *   flag 0: buffer is the file's path, length 0;
 *   flag 1: buffer is `length` bytes of the file's contents.
 * progress is null and userData 0. On success *info points at a 40-byte
 * BMP information header followed by its palette and *bits at the pixel
 * rows in DIB layout; both blocks come from malloc and the program frees
 * them with free. */
typedef int32_t (*VelmGetPictureFn)(const char* buffer, int32_t length, int32_t flag, void** info, void** bits,
                                    void* progress, int32_t userData);

/* Archive plug-ins (arc):
 *   GetFileInfo(archive, 0, member, 0x80, info) -> 0 when the archive holds
 *     the member; `info` is a 428-byte record of which the program reads
 *     the unsigned 32-bit little-endian number at byte 8, the member's
 *     position, which must not be 0;
 *   GetFile(archive, position, folder, 0, null, 0) -> 0 once the member is
 *     written as a file into `folder` (a path ending in '/') under the last
 *     component of its name. */
typedef int32_t (*VelmGetFileInfoFn)(const char* archive, int32_t zero, const char* member, uint32_t flags,
                                     uint8_t* info);
typedef int32_t (*VelmGetFileFn)(const char* archive, int32_t position, const char* folder, uint32_t flags,
                                 void* progress, int32_t userData);

/* Sound decoder plug-ins (soundpressplgin): expand(source, destination)
 * writes the decoded sound to `destination` as a wave file (or a standard
 * MIDI file); the result is not used. */
typedef void (*VelmExpandFn)(const char* source, const char* destination);

/* The audio device a sound module plays through, handed to Initialize
 * (null when the program has no audio device). A module decodes its sounds
 * itself and pushes 16-bit signed interleaved PCM at `samplesPerSecond`
 * (44100), 1 or 2 channels, into streams the program mixes. Streams start
 * paused and empty; every call is made on the thread that calls the module.
 * Results: 1 done, 0 refused (an unknown stream, a volume outside
 * -10000..0, a full table). */
typedef struct VelmAudioDevice {
  uint32_t size; /* sizeof(VelmAudioDevice) */
  uint32_t samplesPerSecond;
  /* 0 when refused; at most 60 s of frames. `label` names it in the sound log. */
  uint32_t (*CreateStream)(int32_t channels, uint32_t capacityFrames, const char* label);
  void (*DestroyStream)(uint32_t stream);
  /* Whole frames while there is room; returns the bytes taken. */
  int32_t (*WriteStream)(uint32_t stream, const void* data, int32_t bytes);
  int32_t (*StreamFreeBytes)(uint32_t stream);
  int32_t (*StartStream)(uint32_t stream);
  int32_t (*PauseStream)(uint32_t stream);
  /* No more data: the stream ends once what is queued has been heard. */
  int32_t (*EndStream)(uint32_t stream);
  /* Drops what is queued. */
  int32_t (*FlushStream)(uint32_t stream);
  int32_t (*SetStreamVolume)(uint32_t stream, int32_t volume);
  /* 1 while started, not paused and not ended. */
  int32_t (*StreamPlaying)(uint32_t stream);
} VelmAudioDevice;

/* The sound module "qxogg.dll". Channels 0..51, and 99 for the music.
 * Volumes are in hundredths of a decibel (0 full, -10000 silent). Open gets
 * a file on disk with offset and length 0, or an archive with a stored
 * member's absolute byte offset and length; nonzero when the sound is ready. */
typedef void (*VelmSoundInitializeFn)(const VelmAudioDevice* device);
typedef void (*VelmSoundFinalizeFn)(void);
typedef uint8_t (*VelmSoundOpenFn)(int32_t channel, const char* path, int32_t offset, int32_t length);
typedef void (*VelmSoundCloseFn)(int32_t channel);
typedef void (*VelmSoundPlayFn)(int32_t channel, int32_t loop);
typedef void (*VelmSoundPlay2Fn)(int32_t channel, double startSeconds);
typedef uint8_t (*VelmSoundIsPlayingFn)(int32_t channel);
typedef void (*VelmSoundVolumeFn)(int32_t channel, int32_t volume);

/* The Ogg decoder "oggdec.dll": one file at a time, decoded whole into
 * 16-bit interleaved PCM between OggOpen and OggClose. */
typedef void (*VelmOggOpenFn)(const char* path, int16_t* channels, int32_t* samplesPerSecond, int32_t* length);
typedef void (*VelmOggDecodeFn)(uint8_t* destination, int32_t size);
typedef void (*VelmOggCloseFn)(void);

/* ---- the functions the program exports --------------------------------- */

VelmWindow VelmGetWindow(void);
/* Writes the screen size; returns the height. */
int32_t VelmGetWindowSize(int32_t* width, int32_t* height);
VelmDC VelmGetDestDC(void);
VelmDC VelmGetSrcDC(void);
/* Shows the whole BackBuffer in the window. */
void VelmRefreshWindow(void);
/* Sleeps 2 ms and handles at most one window message; 1 once the player
 * has confirmed closing the program, so that a plug-in's loop can stop. */
int32_t VelmDoEvents(void);
/* Copies the text's face name into face (at least 256 bytes); *index is
 * its place in the font menu, left alone when the menu lacks it. */
void VelmGetFontType(char* face, int32_t* index);
/* Cell width, height and cell count of sprite n; returns the cell count. */
int32_t GetSpriteData(int32_t n, int32_t* cellWidth, int32_t* height, int32_t* cellCount);
/* Keeps cell and alpha in the sprite and draws the cell into NextImage. */
void RenderSprite(int32_t n, int32_t cell, int32_t x, int32_t y, int32_t alpha);
/* Keeps cell and alpha (clamped) and draws the cell into BackBuffer. */
void DrawSP(int32_t n, int32_t cell, int32_t alpha, int32_t x, int32_t y);
/* As DrawSP, rotated and scaled about (cx, cy): scales in percent, the
 * angle in degrees. */
void DrawSP2(int32_t n, int32_t cell, int32_t alpha, int32_t cx, int32_t cy, int32_t scaleX, int32_t scaleY,
             int32_t angle);
/* The background into BackBuffer, plain or rotated and scaled. */
void DrawBG(void);
void DrawBG2(int32_t cx, int32_t cy, int32_t scaleX, int32_t scaleY, int32_t angle);
/* BackBuffer filled with black or with a colour (low 8 bits of each). */
void DrawClear(void);
void DrawFill(int32_t r, int32_t g, int32_t b);
/* Sprite n's whole image, or the background, to (0, 0) of `dc`; nonzero
 * on success. */
int32_t BltSpriteTo(VelmDC dc, int32_t n);
int32_t BltBGTo(VelmDC dc);
/* Loads an image specification as the script's image commands do. */
void AllocDIB(PluginDib* out, const char* spec);
void FreeDIB(PluginDib* dib);
/* 1 when an archive holds `name`: its path (archivePath: at least 256
 * bytes), the member's offset after the archive's leading bytes and its
 * unpacked length. */
int32_t QXAGetFile(const char* name, char* archivePath, int32_t* offset, int32_t* length);

#ifdef __cplusplus
}
#endif

#endif
