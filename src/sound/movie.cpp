// Movies over the game screen: AVI files on the media-control movie device
// ("myavi"), and graph movies (`mpegplay`, `mpegplay2`, `movie`) on a video
// player of the platform, drawn into the window's picture, modal or going
// on while the script runs.
#include <atomic>
#include <string>

#include "archive/archive.h"
#include "core/engine.h"
#include "core/lexer.h"
#include "core/main_window.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/expr.h"
#include "graphics/image_load.h"
#include "platform/files.h"
#include "platform/media_control.h"
#include "platform/platform.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "sound/sound_load.h"

namespace velm {

MoviePlayerT MoviePlayer;

namespace {

// The longest wait for a movie event in one pass, in ms.
constexpr int32_t kEventWaitMs = 10;
constexpr int32_t kAviPollMs = 50;
constexpr size_t kAviErrorLimit = 256;

void SetPlaying(int32_t value) { std::atomic_ref<int32_t>(MoviePlayer.playing).store(value); }

platform::WindowHandle Window() { return enginePtr ? enginePtr->window : 0; }

void KeepTemp(const MediaPath& media) {
  MoviePlayer.isTemp = media.temporary;
  MoviePlayer.tempPath = media.temporary ? media.path : std::string();
}

// One movie at a time: an asynchronous one still running gives way.
void StopRunningMovie() {
  if (MoviePlayer.graph) StopMovieGraph();
  MoviePlayer.async = 0;
}

void PresentGraph() {
  const platform::WindowHandle w = Window();
  if (!MoviePlayer.graph || !w || !platform::IsWindow(w)) return;
  if (MoviePlayer.graph->Present(platform::GetWindowPicture(w))) platform::PresentWindow(w);
}

// One event of the movie, waiting at most `ms`: true at its end (completion
// or an error abort, which an unrenderable file gives at once).
bool TakeEndEvent(int32_t ms) {
  for (int32_t waited = 0;; ++waited) {
    if (!MoviePlayer.graph) return true;
    if (MoviePlayer.graph->Complete()) return true;
    if (waited >= ms) return false;
    PresentGraph();
    platform::Sleep(1);
  }
}

[[noreturn]] void AviError(const char* caption, uint32_t code) {
  std::string text = platform::MediaErrorString(code);
  if (text.size() > kAviErrorLimit) text.resize(kAviErrorLimit);
  ScriptError(caption, text.c_str());
}

void SendAvi(const std::string& command, const char* caption) {
  const uint32_t code = platform::SendMediaString(command);
  if (code != platform::kMediaOk) AviError(caption, code);
}

// The graph movie built and running; false when it could not be.
bool SetUpGraph(const std::string& path, int32_t x, int32_t y, int32_t w, int32_t h) {
  platform::OpenAudioDevice();
  MoviePlayer.graph = std::make_unique<platform::VideoPlayer>(platform::FindPath(path), "movie");
  MoviePlayer.graph->SetRect(x, y, w, h);
  MoviePlayer.x = x;
  MoviePlayer.y = y;
  MoviePlayer.width = w;
  MoviePlayer.height = h;
  platform::LogSoundEvent("movie play " + path);
  MoviePlayer.graph->Run();
  MoviePlayer.windowBusy = 1;
  SetPlaying(1);
  // A movie's sound follows the music volume.
  MoviePlayer.graph->SetVolume(GraphVolume(bgmVolume));
  return true;
}

}  // namespace

void DeleteMovieTempCopy() {
  if (MoviePlayer.isTemp) RemoveExtractedFile(MoviePlayer.tempPath);
  MoviePlayer.isTemp = 0;
  MoviePlayer.tempPath.clear();
}

// ---- AVI --------------------------------------------------------------------------------

int32_t PlayAviMci(const std::string& name, int32_t click) {
  StopRunningMovie();
  MediaPath media;
  if (!ResolveMediaPath(name, true, ignoreLoadErrors != 0, media)) return 1;
  KeepTemp(media);
  platform::LogSoundEvent("avi play " + name);
  SendAvi("open \"" + media.path + "\" type avivideo alias myavi wait", "AVI Error 1");
  if (const uint32_t code = platform::SendMediaString("set myavi audio on video on wait"); code != platform::kMediaOk) {
    SendAvi("set myavi video on wait", "AVI Error 2");
  }
  // The screen's own size: a fixed 640 or 800 rectangle would crop 400 and 320 screens.
  SendAvi("put myavi destination at 0 0 " + std::to_string(ScreenSize.width) + " " +
              std::to_string(ScreenSize.height) + " wait",
          "AVI Error 3");
  SendAvi("window myavi handle " + std::to_string(Window()) + " wait", "AVI Error 4");
  MoviePlayer.windowBusy = 1;
  platform::SendMediaString("play myavi from 0");
  for (;;) {
    DoEventsIdle();
    platform::ServiceMediaVideo();
    if (ClickFlags.left && click) break;
    std::string mode;
    // A device that no longer answers has nothing left to show.
    if (platform::SendMediaString("status myavi mode wait", &mode) != platform::kMediaOk || mode == "stopped") break;
    for (int32_t slept = 0; slept < kAviPollMs; slept += 10) {
      platform::Sleep(10);
      platform::ServiceMediaVideo();
    }
  }
  platform::SendMediaString("stop myavi wait");
  platform::SendMediaString("close myavi wait");
  MoviePlayer.windowBusy = 0;
  DeleteMovieTempCopy();
  return 1;
}

// ---- graph movies -----------------------------------------------------------------------

void StopMovieGraph() {
  if (MoviePlayer.graph) {
    MoviePlayer.graph->Pause();
    MoviePlayer.graph->SetVisible(false);
    platform::LogSoundEvent("movie stop");
  }
  MoviePlayer.graph.reset();
  SetPlaying(0);
  MoviePlayer.windowBusy = 0;
  DeleteMovieTempCopy();
}

void MovieWait(int32_t click, int32_t loop) {
  for (;;) {
    DoEventsIdle();
    if (!MoviePlayer.graph) return;
    PresentGraph();
    if (ClickFlags.left && click) return;
    if (menuResetRequested) return;
    if (!TakeEndEvent(kEventWaitMs)) {
      platform::Sleep(2);
      continue;
    }
    // A file that renders nothing has nothing to repeat.
    if (loop && MoviePlayer.graph && MoviePlayer.graph->Renderable()) {
      MoviePlayer.graph->Rewind();
      MoviePlayer.windowBusy = 1;
      SetPlaying(1);
      continue;
    }
    return;
  }
}

int32_t PlayMovieDShow(const std::string& name, int32_t click) {
  StopRunningMovie();
  MediaPath media;
  if (!ResolveMediaPath(name, true, ignoreLoadErrors != 0, media)) return 1;
  KeepTemp(media);
  if (!SetUpGraph(media.path, 0, 0, ScreenSize.width, ScreenSize.height)) return 0;
  MovieWait(click, 0);
  StopMovieGraph();
  return 1;
}

int32_t MovieCommand() {
  SkipBlanks();
  const char c = scriptBuffer.c_str()[scriptCursor];
  if (c == 's' || c == 'S') {
    std::string word;
    ReadToken(word);
    if (MoviePlayer.playing) {
      if (word != "stop") ScriptError(SJ("エラー"), SJ("movie命令への指定が間違っています。"));
      StopMovieGraph();
      MoviePlayer.async = 0;
    }
    return 1;
  }
  MoviePlayer.loop = 0;
  MoviePlayer.async = 0;
  std::string name;
  ReadStringExpr(name);
  int32_t x = 0, y = 0, w = ScreenSize.width, h = ScreenSize.height, click = 0;
  // An asynchronous movie still running gives way before the new one's
  // copy is made, so its own copy is the one deleted.
  if (MoviePlayer.graph) StopMovieGraph();
  MediaPath media;
  if (!ResolveMediaPath(name, true, ignoreLoadErrors != 0, media)) return 1;
  KeepTemp(media);
  for (;;) {
    SkipBlanks();
    if (scriptBuffer.c_str()[scriptCursor] != ',') break;
    ExpectComma();
    std::string option;
    ReadToken(option);
    if (option == "position" || option == "pos") {
      ExpectComma();
      x = EvalIntExpr();
      ExpectComma();
      y = EvalIntExpr();
      ExpectComma();
      w = EvalIntExpr();
      ExpectComma();
      h = EvalIntExpr();
    } else if (option == "click") {
      click = 1;
    } else if (option == "loop") {
      MoviePlayer.loop = 1;
    } else if (option == "async") {
      MoviePlayer.async = 1;
    } else {
      DeleteMovieTempCopy();
      ScriptError(SJ("エラー"), SJ("movie命令に与えるパラメータが間違っています。"));
    }
  }
  MoviePlayer.fileW = media.path;
  if (!SetUpGraph(media.path, x, y, w, h)) return 0;
  if (MoviePlayer.async) {
    PresentGraph();
    return 1;
  }
  MovieWait(click, MoviePlayer.loop);
  StopMovieGraph();
  return 1;
}

// ---- the window's side ------------------------------------------------------------------

void ServiceLoopingMovie() {
  if (!MoviePlayer.graph) return;
  if (TakeEndEvent(1)) MoviePlayer.graph->Rewind();
}

void PresentAsyncMovie() { PresentGraph(); }

void RedrawAsyncMovie(platform::WindowPicture& picture) {
  if (MoviePlayer.graph && MoviePlayer.async) MoviePlayer.graph->Redraw(picture);
}

bool SetMovieAudioVolume(int32_t volume) { return MoviePlayer.graph && MoviePlayer.graph->SetVolume(volume); }

void CloseMovies() {
  if (!MoviePlayer.playing && !MoviePlayer.graph) return;
  MoviePlayer.graph.reset();
  SetPlaying(0);
  MoviePlayer.windowBusy = 0;
  DeleteMovieTempCopy();
}

void StopSyncMovieOnDestroy() {
  if (!MoviePlayer.graph) return;
  MoviePlayer.graph->Pause();
  MoviePlayer.graph->SetVisible(false);
  MoviePlayer.graph.reset();
}

void PauseMovieForDisplaySwitch() {
  if (!MoviePlayer.graph) return;
  MoviePlayer.graph->Pause();
  MoviePlayer.graph->SetVisible(false);
}

void ResumeMovieAfterDisplaySwitch() {
  if (!MoviePlayer.graph) return;
  MoviePlayer.graph->SetVisible(true);
  MoviePlayer.graph->Run();
}

void ResetMovies() {
  MoviePlayer.graph.reset();
  SetPlaying(0);
  MoviePlayer.async = MoviePlayer.loop = MoviePlayer.windowBusy = 0;
  MoviePlayer.isTemp = 0;
  MoviePlayer.tempPath.clear();
  MoviePlayer.fileW.clear();
  MoviePlayer.x = MoviePlayer.y = MoviePlayer.width = MoviePlayer.height = 0;
}

}  // namespace velm
