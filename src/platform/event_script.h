// The event script: a small text file that feeds a session with input and
// asks for screenshots and state dumps. Both backends read it; the format is
// documented in docs/headless.md.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/game_controller.h"
#include "platform/platform.h"

namespace velm::platform {

// What the script asks of the backend that runs it.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // PNG of the main window's picture; false (with a reason) when it failed.
  virtual bool WriteScreenshot(const std::string& path, std::string& error) = 0;
  // PNG of the main window's whole frame: the menu bar, the picture and any
  // open menu or box of the UI kit.
  virtual bool WriteFrameShot(const std::string& path, std::string& error) {
    error = "frames are not drawn here";
    return false;
  }
};

struct ScriptedEvent {
  int line = 0;            // line number in the file, for messages
  bool timed = false;      // `at MS` given
  uint32_t atMs = 0;       // milliseconds after the start of the session
  std::string action;      // the action word
  std::vector<std::string> args;
};

// "[message box] TITLE\nTEXT\n[answer] WORD\n" on standard error, with
// `note` after the word when given.
void ReportMessageBox(const std::string& title, const std::string& text, int answer,
                      const std::string& note = "");

// An event file is a regular file of at most this many bytes; anything else
// (a device, a pipe, a folder) is refused when it is loaded.
constexpr uint64_t kMaxEventFileBytes = uint64_t(16) << 20;
// A message about a bad line quotes at most this many bytes of it.
constexpr size_t kMaxQuotedBytes = 80;

class EventScript {
 public:
  // Reads and checks the whole file; output paths are made absolute against
  // the current directory now, before the engine changes it.
  bool Load(const std::string& path, std::string& error);
  bool LoadText(const std::string& text, const std::string& baseDir, std::string& error);

  // Runs, in order, every line that is due `elapsedMs` after the start:
  // timed lines whose time has come, and `answer` lines.
  void FireDue(uint32_t elapsedMs, EventSink& sink);
  // The engine waits for input: runs the next untimed line (and the answer
  // and due lines behind it). Returns whether it queued a message.
  bool FireOnWait(uint32_t elapsedMs, EventSink& sink);

  // The answer for the next message box of `type` (MB_*): the first queued
  // `answer`, else the box's first button (OK or Yes).
  int TakeAnswer(uint32_t type);

  // A message box in a session the script drives: runs the due lines (so
  // answers at the top count for a box before the first poll), takes the
  // answer and reports the box on standard error.
  int AnswerMessageBox(uint32_t elapsedMs, EventSink& sink, const std::string& title,
                       const std::string& text, uint32_t type);

  bool Finished() const { return next_ >= events_.size(); }
  // After `showboxes`: message boxes are shown by the UI kit and wait for
  // the script's input as for a player's.
  bool ShowBoxes() const { return showBoxes_; }
  // Whether the script's keys hold this virtual key now: from the line
  // that posted its key-down until the one that posted its key-up.
  bool KeyHeld(uint32_t vk) const { return vk < held_.size() && held_[vk]; }
  // Where the pointer is: the script's last line that placed it, or a move
  // the engine made; false before either.
  bool PointerPosition(int32_t& x, int32_t& y) const {
    x = mouseX_;
    y = mouseY_;
    return mousePlaced_;
  }
  void PlacePointer(int32_t x, int32_t y) {
    mouseX_ = x;
    mouseY_ = y;
    mousePlaced_ = true;
  }
  // The pad the script's `pad` lines plug in and work; false while none
  // is plugged in.
  bool GamePad(GamePadState& state) const {
    state = pad_;
    return padAttached_;
  }

 private:
  bool Run(const ScriptedEvent& e, EventSink& sink);  // returns whether it queued a message
  // Runs every line that is due without a wait; returns whether one queued a message.
  bool FireReady(uint32_t elapsedMs, EventSink& sink);
  void RunPad(const std::vector<std::string>& args);
  std::vector<ScriptedEvent> events_;
  size_t next_ = 0;
  std::deque<int> answers_;
  bool showBoxes_ = false;
  // Where the script last put the mouse: the wheel reports it.
  int32_t mouseX_ = 0, mouseY_ = 0;
  bool mousePlaced_ = false;
  std::array<bool, 256> held_{};
  bool padAttached_ = false;
  GamePadState pad_;
};

}  // namespace velm::platform
