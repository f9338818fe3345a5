// The event script reader and runner. Every line is checked at load, so a
// session never stops half-way on a typing error in its script.
#include "platform/event_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/backend.h"
#include "platform/menu.h"
#include "platform/ui/debug_panel.h"
#include "platform/sjis.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"

namespace velm::platform {
namespace {

// What an action takes after its word. CheckArguments picks the word count and the value check
// from it, and ParseLine reads two kinds itself: Path is made absolute, and Text skips the count.
// A new kind that takes other than one word needs its own branch in `countOk` and in
// ArgumentCountText.
enum class Args { None, Point, Wheel, Key, MenuId, Answer, Path, ExitCode, Pad, Text };

struct ActionInfo {
  std::string_view name;
  Args args;
};

// FindAction compares these names exactly, so `Click` is unknown. Run dispatches on the same words
// as strings: a row added here without a branch there passes the check at load and then does
// nothing.
constexpr ActionInfo kActions[] = {
    {"move", Args::Point},    {"click", Args::Point},     {"rclick", Args::Point},
    {"ldown", Args::Point},   {"lup", Args::Point},       {"rdown", Args::Point},
    {"rup", Args::Point},     {"wheel", Args::Wheel},     {"key", Args::Key},
    {"keydown", Args::Key},   {"keyup", Args::Key},       {"menu", Args::MenuId},
    {"close", Args::None},    {"answer", Args::Answer},   {"shot", Args::Path},
    {"dump", Args::Path},     {"quit", Args::ExitCode},   {"shotframe", Args::Path},
    {"menudump", Args::Path}, {"showboxes", Args::None},
    // The debug window.
    {"debugdump", Args::Path}, {"debugstep", Args::None}, {"debugclose", Args::None},
};

// ---- the game pad and typed text ----------------------------------------------
// `pad axis N VALUE`, `pad button N down|up`, `pad unplug`; `type TEXT`
// (the rest of the line, UTF-8).
constexpr ActionInfo kInputActions[] = {
    {"pad", Args::Pad},
    {"type", Args::Text},
};
// Axis 0 is x and 1 is y; RunPad takes whatever is not 0 as y, so a third axis needs more than a
// new number here.
constexpr int kPadAxes = 2;

// Checks a `pad` line's words; empty when they are good.
std::string CheckPadArguments(const std::vector<std::string>& args);

// One wheel notch is 120 and the delta is a signed 16-bit word.
constexpr int kWheelDelta = 120;
// 32767 / 120 is 273, and 273 * 120 = 32760 still fits the word; 274 notches would be 32880 and
// turn negative. CheckArguments spells the range out in its message, so the two change together.
constexpr int kMaxWheelNotches = 32767 / kWheelDelta;

// A key as the script names it. With `vk` 0 the key has a character but no certain key code, as
// for `!`.
struct KeySpec {
  uint32_t vk = 0;
  uint32_t ch = 0;  // what TranslateMessage turns into WM_CHAR; 0 for none
  bool alt = false;
};

struct NamedKey {
  std::string_view name;
  uint32_t vk;
  uint32_t ch;
};

// ParseKey reaches this table last: one-character names, and names of two or three letters that
// begin with f, are read before it. An entry of such a shape would not be found.
constexpr NamedKey kNamedKeys[] = {
    {"return", VK_RETURN, 0x0D}, {"space", VK_SPACE, 0x20}, {"escape", VK_ESCAPE, 0x1B},
    {"tab", VK_TAB, 0x09},       {"backspace", VK_BACK, 0x08}, {"left", VK_LEFT, 0},
    {"right", VK_RIGHT, 0},      {"up", VK_UP, 0},           {"down", VK_DOWN, 0},
    {"pageup", VK_PRIOR, 0},     {"pagedown", VK_NEXT, 0},   {"home", VK_HOME, 0},
    {"end", VK_END, 0},          {"insert", VK_INSERT, 0},   {"delete", VK_DELETE, 0},
    {"shift", VK_SHIFT, 0},      {"ctrl", VK_CONTROL, 0},    {"alt", VK_MENU, 0},
};

// Folds A to Z and nothing else, whatever the locale; bytes of UTF-8 text must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Succeeds when the whole text is one number in lo..hi: "12x", "+5" and an empty text fail, and so
// does "-1" for an unsigned T. On failure `out` keeps its value, which lets callers set a default
// first.
template <typename T>
bool ParseNumber(std::string_view text, T lo, T hi, T& out) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first character that does not fit, so the end has to be
  // compared as well as the error.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (value < lo || value > hi) return false;
  out = value;
  return true;
}

// The result of the parse is not looked at because CheckArguments has already refused bad
// coordinates with the same range.
int32_t ParseCoordinate(const std::string& text) {
  int32_t v = 0;
  ParseNumber<int32_t>(text, -32768, 32767, v);
  return v;
}

// Serves twice: CheckArguments calls it to refuse a bad name at load, Run calls it again for the
// codes. "alt+F4" gives the key code of F4 with `alt` set and no character; "a" gives code 0x41
// and character 0x61.
bool ParseKey(std::string_view name, KeySpec& key) {
  key = KeySpec{};
  // A bare "alt+" is left whole and then fails the name lookup, so the rest is not empty after the
  // prefix is cut. "alt" alone is the Alt key itself.
  if (name.size() > 4 && EqualsIgnoreCase(name.substr(0, 4), "alt+")) {
    key.alt = true;
    name.remove_prefix(4);
  }
  if (name.size() == 1) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    // Printable ASCII without the blank, which separates words and so has the name `space`.
    if (c < 0x21 || c > 0x7E) return false;
    if (c >= 'a' && c <= 'z') {
      // Virtual key codes of letters are those of the capitals, so "a" and "A" share a key and
      // differ in `ch` alone. No Shift key is posted for the capital.
      key.vk = c - 'a' + 'A';
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      key.vk = c;
    } else {
      // Punctuation sits on layout-dependent keys; only the character is
      // certain. Its own code would collide with VK_LEFT, VK_DELETE...
      key.vk = 0;
    }
    key.ch = c;
  } else if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'f' || name[0] == 'F')) {
    uint32_t n = 0;
    // "f5" gives n = 5 and VK_F1 + 4; "f13" and "fx" are refused here and are not looked up as
    // names.
    if (!ParseNumber<uint32_t>(name.substr(1), 1, 12, n)) return false;
    key.vk = VK_F1 + n - 1;
  } else {
    const NamedKey* found = nullptr;
    for (const NamedKey& k : kNamedKeys) {
      if (EqualsIgnoreCase(name, k.name)) found = &k;
    }
    if (!found) return false;
    key.vk = found->vk;
    key.ch = found->ch;
  }
  // Alt combinations produce no character.
  if (key.alt) key.ch = 0;
  return true;
}

// Leaves `answer` alone when the word is none of the four.
bool ParseAnswer(std::string_view word, int& answer) {
  static constexpr std::pair<std::string_view, int> kWords[] = {
      {"yes", IDYES}, {"no", IDNO}, {"ok", IDOK}, {"cancel", IDCANCEL}};
  for (auto& [name, id] : kWords) {
    if (EqualsIgnoreCase(word, name)) {
      answer = id;
      return true;
    }
  }
  return false;
}

// A word of a bad line as its message shows it: at most kMaxQuotedBytes,
// cut before a UTF-8 sequence rather than inside it, control bytes as '?'.
std::string Quote(std::string_view word) {
  const bool cut = word.size() > kMaxQuotedBytes;
  if (cut) {
    // Three of the 80 bytes go to the dots, so at most 77 are kept. `word[keep]` is the first byte
    // dropped: while it is a UTF-8 continuation byte its character began earlier, and the cut
    // moves back to that start.
    size_t keep = kMaxQuotedBytes - 3;
    while (keep > 0 && (static_cast<unsigned char>(word[keep]) & 0xC0) == 0x80) --keep;
    word = word.substr(0, keep);
  }
  std::string out = "'";
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
  // would come out as question marks.
  for (char c : word) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  if (cut) out += "...";
  return out + "'";
}

// There is no quoting: a path with a blank in it becomes two words, and the count check then
// refuses the line.
std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Blanks at the end of the line would otherwise add an empty last word and spoil the count.
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// Must say the same as `countOk` in CheckArguments. The default covers the kinds that take exactly
// one word.
std::string ArgumentCountText(Args kind) {
  switch (kind) {
    case Args::None: return "no arguments";
    case Args::Pad: return "1 to 3 arguments";
    case Args::Text: return "a text";
    case Args::Point: return "2 arguments (X Y)";
    case Args::ExitCode: return "0 or 1 argument";
    default: return "1 argument";
  }
}

// Checks the arguments of one action; empty when they are good.
std::string CheckArguments(const ActionInfo& info, const std::vector<std::string>& args) {
  size_t n = args.size();
  // The count is settled before the values because the cases below, and CheckPadArguments, index
  // `args` without asking for its size.
  bool countOk = info.args == Args::None       ? n == 0
                 : info.args == Args::Point    ? n == 2
                 : info.args == Args::ExitCode ? n <= 1
                 : info.args == Args::Pad      ? n >= 1 && n <= 3
                                               : n == 1;
  if (!countOk) {
    // Appended piece by piece: g++ 12 warns falsely on the chain of operator+.
    std::string out = "'";
    out += info.name;
    out += "' takes ";
    out += ArgumentCountText(info.args);
    out += ", not ";
    out += std::to_string(n);
    return out;
  }
  auto badNumber = [](const std::string& text, const char* range) {
    return "bad number " + Quote(text) + " (" + range + ")";
  };
  // The values parsed here are thrown away; Run parses the words again and ignores failure. A
  // range made wider here but not there would let a line load and then run with Run's default
  // value.
  switch (info.args) {
    case Args::Point:
      for (const std::string& a : args) {
        int32_t v;
        if (!ParseNumber<int32_t>(a, -32768, 32767, v)) return badNumber(a, "-32768..32767");
      }
      break;
    case Args::Wheel: {
      int32_t v;
      if (!ParseNumber<int32_t>(args[0], -kMaxWheelNotches, kMaxWheelNotches, v)) {
        return badNumber(args[0], "-273..273");
      }
      break;
    }
    case Args::Key: {
      KeySpec key;
      if (!ParseKey(args[0], key)) return "unknown key " + Quote(args[0]);
      break;
    }
    case Args::MenuId: {
      uint32_t v;
      if (!ParseNumber<uint32_t>(args[0], 0, 65535, v)) return badNumber(args[0], "0..65535");
      break;
    }
    case Args::Answer: {
      int v;
      if (!ParseAnswer(args[0], v)) {
        return "answer is yes, no, ok or cancel, not " + Quote(args[0]);
      }
      break;
    }
    case Args::ExitCode: {
      int v;
      // `quit` without a number is good and ends with code 0.
      if (n == 1 && !ParseNumber<int>(args[0], 0, 255, v)) return badNumber(args[0], "0..255");
      break;
    }
    case Args::Pad:
      return CheckPadArguments(args);
    case Args::None:
    case Args::Path:
    case Args::Text:
      break;
  }
  return {};
}

// The pointer is into a constant table and stays valid; null for an unknown word.
const ActionInfo* FindAction(std::string_view word) {
  for (const ActionInfo& a : kActions) {
    if (a.name == word) return &a;
  }
  for (const ActionInfo& a : kInputActions) {
    if (a.name == word) return &a;
  }
  return nullptr;
}

// The line behind its first `count` words and the blanks after them.
std::string_view AfterWords(std::string_view line, size_t count) {
  // With count 3, "at 500 type  a  b" gives "a  b": blanks inside and at the end of the text
  // survive. When nothing follows the words, `i` stops at the size and the result is empty.
  size_t i = 0;
  for (size_t w = 0; w < count; ++w) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return line.substr(i);
}

std::string CheckPadArguments(const std::vector<std::string>& args) {
  const std::string& what = args[0];
  // `unplug` is the one form with a single word, so it is settled before three words are demanded.
  // `pad axis 0` therefore gets the usage message.
  if (what == "unplug") return args.size() == 1 ? "" : "'pad unplug' takes no more words";
  if (args.size() != 3) return "'pad' takes axis N VALUE, button N down|up or unplug";
  if (what == "axis") {
    int v;
    if (!ParseNumber<int>(args[1], 0, kPadAxes - 1, v)) return "bad axis " + Quote(args[1]) + " (0 x, 1 y)";
    if (!ParseNumber<int>(args[2], -32768, 32767, v)) return "bad number " + Quote(args[2]) + " (-32768..32767)";
    return {};
  }
  if (what == "button") {
    int v;
    // The script counts buttons from 1; RunPad subtracts one for the index into the pad's state.
    if (!ParseNumber<int>(args[1], 1, kGamePadButtons, v)) return "bad button " + Quote(args[1]) + " (1..32)";
    if (args[2] != "down" && args[2] != "up") return "a button goes down or up, not " + Quote(args[2]);
    return {};
  }
  return "'pad' takes axis, button or unplug, not " + Quote(what);
}

// What a player's keyboard and input method give for the text: each
// Shift-JIS byte a character message, in order with the keys.
void TypeText(WindowHandle window, const std::string& utf8) {
  // A two-byte character goes out as two messages, lead byte first. The byte is unsigned so that
  // 0x82 does not reach wParam sign-extended.
  for (unsigned char byte : Utf8ToSjis(utf8)) {
    Message m;
    m.window = window;
    m.message = WM_CHAR;
    m.wParam = byte;
    m.lParam = 1;
    PostInputMessage(m);
  }
}

// Reads one line that is not blank or a comment.
std::string ParseLine(std::string_view line, const std::string& baseDir, ScriptedEvent& e) {
  std::vector<std::string> words = SplitWords(line);
  size_t first = 0;
  // "at 500 click 10 20" gives atMs 500, action `click` and two arguments. Demanding three words
  // makes sure `words[first]` exists. LoadText skips blank lines, so there is a first word to look
  // at.
  if (words[0] == "at") {
    if (words.size() < 3) return "'at' needs a time and an action";
    if (!ParseNumber<uint32_t>(words[1], 0, UINT32_MAX, e.atMs)) {
      return "bad number " + Quote(words[1]) + " (0..4294967295)";
    }
    e.timed = true;
    first = 2;
  }
  e.action = words[first];
  e.args.assign(words.begin() + long(first) + 1, words.end());
  const ActionInfo* info = FindAction(e.action);
  if (!info) return "unknown action " + Quote(e.action);
  // Tested before the argument count, which would refuse a text of several words.
  if (info->args == Args::Text) {
    // The text keeps its own blanks: everything after the action word and
    // the blanks behind it.
    std::string_view rest = AfterWords(line, first + 1);
    if (rest.empty()) return "'type' takes a text";
    e.args.assign(1, std::string(rest));
    return {};
  }
  std::string problem = CheckArguments(*info, e.args);
  if (!problem.empty()) return problem;
  if (info->args == Args::Path && !baseDir.empty()) {
    // The engine changes directory after loading; fix the meaning now.
    std::filesystem::path p(e.args[0]);
    // Works on the text of the path alone, so the file need not exist yet: "out/../a.png" under
    // "/games/x" becomes "/games/x/a.png". With an empty `baseDir` the path stays as written.
    if (p.is_relative()) e.args[0] = (std::filesystem::path(baseDir) / p).lexically_normal().string();
  }
  return {};
}

// `charCode` is the character a key-down brings along for TranslateMessage; 0 means none.
void PostInput(WindowHandle window, uint32_t message, WParam wParam, LParam lParam,
               uint32_t charCode = 0) {
  Message m;
  m.window = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.charCode = charCode;
  PostInputMessage(m);
}

// A point above the client area (y < 0) of a window with a menu is on the
// bar: the non-client message, as the real pointer would give.
void PostPointer(WindowHandle window, uint32_t message, LParam at, int32_t y) {
  // A bar that lies over the picture takes points of the client area too: with an overlaid height
  // of 20, y = 19 is on the bar and y = 20 is not. Without a menu, even a negative y stays a
  // client message.
  bool onBar = GetMenu(window) != 0 && (y < 0 || y < ui::OverlaidBarHeight(window));
  if (onBar) {
    switch (message) {
      case WM_MOUSEMOVE: message = ui::WM_NCMOUSEMOVE; break;
      case WM_LBUTTONDOWN: message = ui::WM_NCLBUTTONDOWN; break;
      case WM_LBUTTONUP: message = ui::WM_NCLBUTTONUP; break;
      case WM_RBUTTONDOWN: message = ui::WM_NCRBUTTONDOWN; break;
      case WM_RBUTTONUP: message = ui::WM_NCRBUTTONUP; break;
      default: break;
    }
    // Non-client messages carry the hit-test code in wParam, where the client ones below carry 0.
    PostInput(window, message, ui::HTMENU, at);
    return;
  }
  PostInput(window, message, 0, at);
}

void WriteText(const std::string& path, const std::string& text, const char* what) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // Buffered bytes may reach the disk at fclose alone, so a full disk can show there first. The
  // file is closed whatever happened, but the errno of an earlier failure is kept for the message.
  // A failure is told and the script goes on.
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  int savedErrno = errno;
  if (f && std::fclose(f) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    std::fprintf(stderr, "velm: %s %s: %s\n", what, path.c_str(), std::strerror(savedErrno));
    std::fflush(stderr);
  }
}

void PostKey(WindowHandle window, const KeySpec& key, bool down) {
  // Keys pressed with Alt come as the WM_SYS messages, with the Alt flag in lParam. The character
  // goes with the key-down alone, or one press would type twice.
  uint32_t message = key.alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  PostInput(window, message, key.vk, key.alt ? kKeyAltDown : 0, down ? key.ch : 0);
}

void WriteDump(const std::string& path) { WriteText(path, DumpState(), "dump"); }

// Reads the whole event file into `text`; returns why it could not, else
// empty. A device would be read until memory runs out and a pipe would wait
// for its writer, so only a regular file is read.
std::string ReadEventFile(const std::string& path, std::string& text) {
  // Even the open of a FIFO would wait, without O_NONBLOCK.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  std::string problem;
  // Asks about the open descriptor, not the path, so the file examined is the very one that is
  // read.
  if (::fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "not a regular file";
  } else if (uint64_t(st.st_size) > kMaxEventFileBytes) {
    problem = "larger than 16 MiB";
  }
  text.clear();
  // Reserved after the size check, so a huge file costs no memory.
  if (problem.empty()) text.reserve(size_t(st.st_size));
  char chunk[65536];
  while (problem.empty()) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal may interrupt the read before it got anything; that is no error, and the read is
    // tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) problem = std::strerror(errno);
    if (n <= 0) break;
    // It may have grown since it was measured.
    if (text.size() + size_t(n) > kMaxEventFileBytes) problem = "larger than 16 MiB";
    else text.append(chunk, size_t(n));
  }
  ::close(fd);
  return problem;
}

}  // namespace

bool EventScript::Load(const std::string& path, std::string& error) {
  std::string text;
  std::string problem = ReadEventFile(path, text);
  if (!problem.empty()) {
    error = "events " + path + ": " + problem;
    return false;
  }
  std::error_code ec;
  // When the current directory cannot be told this is empty, and ParseLine then leaves relative
  // paths alone.
  std::string baseDir = std::filesystem::current_path(ec).string();
  if (!LoadText(text, baseDir, error)) {
    error = "events " + path + " " + error;
    return false;
  }
  return true;
}

bool EventScript::LoadText(const std::string& text, const std::string& baseDir,
                           std::string& error) {
  // Lines gather in a local list, so a bad line leaves the script loaded before, and its progress,
  // untouched.
  std::vector<ScriptedEvent> events;
  std::string_view rest(text);
  // An editor's byte-order mark would otherwise spoil the first action.
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  int lineNumber = 0;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // The last line may lack its newline: `end` is then npos, `line` is all that was left, and the
    // loop ends.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t start = line.find_first_not_of(" \t");
    // Skipped lines have been counted already, so messages give the number an editor shows. A '#'
    // further along a line is no comment but part of a word.
    if (start == std::string_view::npos || line[start] == '#') continue;
    ScriptedEvent e;
    e.line = lineNumber;
    std::string problem = ParseLine(line, baseDir, e);
    if (!problem.empty()) {
      error = "line " + std::to_string(lineNumber) + ": " + problem;
      return false;
    }
    events.push_back(std::move(e));
  }
  // The whole script is good: the new list goes in and the state of the former run, from the
  // answers to the pad, starts afresh.
  events_ = std::move(events);
  next_ = 0;
  answers_.clear();
  showBoxes_ = false;
  mouseX_ = mouseY_ = 0;
  mousePlaced_ = false;
  held_ = {};
  padAttached_ = false;
  pad_ = GamePadState{};
  return true;
}

// Stops at the first line that is not ready, even if a later one is due. With "key return" before
// "at 600 quit", the quit waits at 1000 ms too, until FireOnWait has run the key.
bool EventScript::FireReady(uint32_t elapsedMs, EventSink& sink) {
  bool queued = false;
  while (next_ < events_.size()) {
    const ScriptedEvent& e = events_[next_];
    // `answer` and `showboxes` only prepare what comes: they never wait.
    bool ready = e.timed ? e.atMs <= elapsedMs : e.action == "answer" || e.action == "showboxes";
    if (!ready) break;
    // Advance first: `quit` does not come back.
    ++next_;
    // `|=` evaluates Run whatever `queued` holds; a short-circuiting `queued || Run(...)` would
    // skip lines after the first that queued input.
    queued |= Run(e, sink);
  }
  return queued;
}

void EventScript::FireDue(uint32_t elapsedMs, EventSink& sink) { FireReady(elapsedMs, sink); }

bool EventScript::FireOnWait(uint32_t elapsedMs, EventSink& sink) {
  // A due line that queued input means the engine has something to read:
  // it is no longer waiting, so the untimed line keeps for the next wait.
  if (FireReady(elapsedMs, sink)) return true;
  // Here the next line is missing, timed for later, or untimed; the last kind alone is run by a
  // wait.
  if (next_ >= events_.size() || events_[next_].timed) return false;
  const ScriptedEvent& e = events_[next_++];
  bool queued = Run(e, sink);
  // FireReady stands first so that it runs even when the line queued input. In "click 5 5"
  // followed by "answer yes", the answer is stored before the engine handles the click that may
  // open the box.
  return FireReady(elapsedMs, sink) || queued;
}

// Answers leave in the order the script gave them, one for a box.
int EventScript::TakeAnswer(uint32_t type) {
  if (!answers_.empty()) {
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  // The mask drops icon and other flags, so MB_YESNO with an icon still defaults to Yes.
  uint32_t buttons = type & kMessageBoxButtonsMask;
  return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
}

// Returns true when it posted a message the engine can read, false for work done on the spot;
// FireOnWait passes this on. The arguments were checked at load, so parse results are ignored
// below.
bool EventScript::Run(const ScriptedEvent& e, EventSink& sink) {
  const std::string& a = e.action;
  WindowHandle window = GetMainWindow();
  if (a == "pad") {
    // The pad's state is polled through GamePad, so there is no message to report.
    RunPad(e.args);
    return false;
  }
  if (a == "type") {
    TypeText(window, e.args[0]);
    return true;
  }

  if (a == "move" || a == "click" || a == "rclick" || a == "ldown" || a == "lup" ||
      a == "rdown" || a == "rup") {
    // Set before the messages go out, so that PointerPosition agrees with them when the engine
    // handles them. Later `wheel` lines use the same place.
    PlacePointer(ParseCoordinate(e.args[0]), ParseCoordinate(e.args[1]));
    LParam at = MakeLParam(mouseX_, mouseY_);
    if (a == "move") {
      PostPointer(window, WM_MOUSEMOVE, at, mouseY_);
    } else if (a == "click" || a == "rclick") {
      bool left = a == "click";
      // The press is preceded by a move to the same point, as a real pointer has to arrive before
      // it clicks.
      PostPointer(window, WM_MOUSEMOVE, at, mouseY_);
      PostPointer(window, left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, at, mouseY_);
      PostPointer(window, left ? WM_LBUTTONUP : WM_RBUTTONUP, at, mouseY_);
    } else {
      uint32_t message = a == "ldown" ? WM_LBUTTONDOWN
                         : a == "lup" ? WM_LBUTTONUP
                         : a == "rdown" ? WM_RBUTTONDOWN
                                        : WM_RBUTTONUP;
      PostPointer(window, message, at, mouseY_);
      // The left button is held, as the key state sees it, from its
      // `ldown` until its `lup`.
      if (a == "ldown" || a == "lup") held_[VK_LBUTTON] = a == "ldown";
    }
    return true;
  }
  if (a == "wheel") {
    int32_t notches = 0;
    ParseNumber<int32_t>(e.args[0], -kMaxWheelNotches, kMaxWheelNotches, notches);
    // One notch back is -120, the word 0xFF88, and wParam 0xFF880000. Going through the unsigned
    // 16-bit type keeps the sign from spreading into the upper half of a wider WParam.
    uint16_t delta = static_cast<uint16_t>(static_cast<int16_t>(notches * kWheelDelta));
    PostInput(window, WM_MOUSEWHEEL, WParam(delta) << 16, MakeLParam(mouseX_, mouseY_));
    return true;
  }
  if (a == "key" || a == "keydown" || a == "keyup") {
    KeySpec key;
    ParseKey(e.args[0], key);
    if (a != "keyup") PostKey(window, key, true);
    if (a != "keydown") PostKey(window, key, false);
    // A plain `key` ends released, so it clears the key and KeyHeld does not see the tap. Code 0,
    // punctuation without a known key, must not mark an entry, and the size test keeps the index
    // inside the table.
    if (key.vk != 0 && key.vk < held_.size()) held_[key.vk] = a == "keydown";
    return true;
  }
  if (a == "menu") {
    uint32_t id = 0;
    ParseNumber<uint32_t>(e.args[0], 0, 65535, id);
    // The id is at most 65535, so the high word of wParam stays 0, which marks the command as
    // coming from a menu.
    PostMessage(window, WM_COMMAND, id, 0);
    return true;
  }
  if (a == "close") {
    PostMessage(window, WM_CLOSE, 0, 0);
    return true;
  }
  if (a == "answer") {
    int answer = IDOK;
    ParseAnswer(e.args[0], answer);
    answers_.push_back(answer);
    return false;
  }
  if (a == "shot") {
    std::string error;
    if (!sink.WriteScreenshot(e.args[0], error)) {
      std::fprintf(stderr, "velm: shot %s: %s\n", e.args[0].c_str(), error.c_str());
      std::fflush(stderr);
    }
    return false;
  }
  if (a == "dump") {
    WriteDump(e.args[0]);
    return false;
  }
  if (a == "shotframe") {
    std::string error;
    if (!sink.WriteFrameShot(e.args[0], error)) {
      std::fprintf(stderr, "velm: shotframe %s: %s\n", e.args[0].c_str(), error.c_str());
      std::fflush(stderr);
    }
    return false;
  }
  if (a == "menudump") {
    MenuHandle bar = window != 0 ? GetMenu(window) : 0;
    // A file is written without a menu too, so whoever compares dumps finds one either way.
    WriteText(e.args[0], bar != 0 ? DescribeMenu(bar) : "no menu\n", "menudump");
    return false;
  }
  if (a == "showboxes") {
    // Stays on until another script is loaded. From then on AnswerMessageBox leaves the queued
    // answers alone.
    showBoxes_ = true;
    return false;
  }
  if (a == "debugdump") {
    WriteText(e.args[0], ui::DescribeDebugPanel(), "debugdump");
    return false;
  }
  if (a == "debugstep" || a == "debugclose") {
    // These lines work on the debug window, not the main one; when it is not open they are
    // reported and the script goes on.
    const WindowHandle panel = ui::DebugPanelWindow();
    if (panel == 0) {
      std::fprintf(stderr, "velm: %s: no debug window\n", a.c_str());
      std::fflush(stderr);
      return false;
    }
    if (a == "debugclose") {
      PostMessage(panel, WM_CLOSE, 0, 0);
      return true;
    }
    // A click on the step box, as the player's.
    const LParam at = MakeLParam((ui::kDebugCheckBox.left + ui::kDebugCheckBox.right) / 2,
                                 (ui::kDebugCheckBox.top + ui::kDebugCheckBox.bottom) / 2);
    // Posted straight to the panel, without PlacePointer, so the script's pointer stays where it
    // was in the main window.
    PostInput(panel, WM_LBUTTONDOWN, 0, at);
    PostInput(panel, WM_LBUTTONUP, 0, at);
    return true;
  }
  if (a == "quit") {
    int code = 0;
    if (!e.args.empty()) ParseNumber<int>(e.args[0], 0, 255, code);
    // Flushes every open output stream first, so that nothing buffered depends on how the backend
    // ends the process.
    std::fflush(nullptr);
    CurrentBackend().Exit(code);
  }
  return false;
}

void EventScript::RunPad(const std::vector<std::string>& args) {
  if (args[0] == "unplug") {
    padAttached_ = false;
    pad_ = GamePadState{};
    return;
  }
  // Any other line plugs the pad in (again), centred with nothing held.
  if (!padAttached_) pad_ = GamePadState{};
  padAttached_ = true;
  int n = 0, v = 0;
  // One parse serves both forms, so its range is the wider one; CheckPadArguments has held axes to
  // 0..1 and buttons to 1..32. Button 32 lands at index 31.
  ParseNumber<int>(args[1], 0, kGamePadButtons, n);
  if (args[0] == "axis") {
    ParseNumber<int>(args[2], -32768, 32767, v);
    (n == 0 ? pad_.x : pad_.y) = v;
  } else {
    pad_.buttons[size_t(n - 1)] = args[2] == "down";
  }
}

void ReportMessageBox(const std::string& title, const std::string& text, int answer,
                      const std::string& note) {
  const char* word = answer == IDCANCEL ? "Cancel" : answer == IDYES ? "Yes" : answer == IDNO ? "No" : "OK";
  std::string out = "[message box] " + title + "\n" + text + "\n[answer] " + word +
                    (note.empty() ? "" : " (" + note + ")") + "\n";
  // Written as one block with its length, so a percent sign in a title or text is not taken for a
  // format.
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

int EventScript::AnswerMessageBox(uint32_t elapsedMs, EventSink& sink, const std::string& title,
                                  const std::string& text, uint32_t type) {
  // Comes before `showBoxes_` is read, because one of these lines may be the `showboxes` that sets
  // it.
  FireDue(elapsedMs, sink);
  if (showBoxes_) {
    // The box waits for the script's keys and clicks like a player's.
    int answer = ui::RunMessageBox(GetMainWindow(), text, title, type);
    ReportMessageBox(title, text, answer);
    return answer;
  }
  int answer = TakeAnswer(type);
  ReportMessageBox(title, text, answer);
  return answer;
}

}  // namespace velm::platform
