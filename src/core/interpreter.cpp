#include "core/interpreter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "commands/compiled_statement.h"
#include "commands/executor.h"
#include "core/debug_window.h"
#include "core/engine.h"
#include "core/lexer.h"
#include "core/main_window.h"
#include "core/offset_cache.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "platform/platform.h"
#include "platform/sjis.h"
#include "save/log_list.h"
#include "save/save.h"
#include "text/text.h"
#include "text/text_window.h"

namespace velm {

CallStackT CallStack;
HookLabelsT HookLabels;
HookFlagsT HookFlags;
int32_t bracketTags = 0;
TrapStateT TrapState;
ClickCaptureT ClickCapture;
int32_t lineTagHandled = 0;
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
int64_t fuzzStepBudget = 0;
#endif

namespace {

// Full-width forms the display text is built from.
constexpr char kFullWidthSpace[] = "\x81\x40";
constexpr char kFullWidthMinus[] = "\x81\x7C";
constexpr unsigned char kFullWidthDigitLead = 0x82, kFullWidthZeroTrail = 0x4F;
constexpr unsigned char kLenticularLead = 0x81, kLenticularOpen = 0x79, kLenticularClose = 0x7A;

inline unsigned char At(int64_t offset) { return ScriptByte(offset); }

bool Reached(uint32_t now, uint32_t due) {
  // Measured as a difference, so the clock's wrap after 49.7 days neither
  // fires a trap early nor keeps it from firing.
  return int32_t(now - due) >= 0;
}

void ServeTimerTrap() {
  if (!Reached(platform::TimeGetTime(), TrapState.timerDue)) return;
  int32_t& state = TrapState.state[kTimerTrap];
  if (state == 2) return;
  if (state == 1) {
    state = 2;
    return;
  }
  JumpToLabel(TrapState.timerLabel);
  TrapState.timerLabel[0] = '\0';
}

void FireClickTrap(bool clearFlags) {
  int32_t& state = TrapState.state[kClickTrap];
  if (state == 2) return;
  if (state == 1) {
    state = 2;
    ClickFlags = ClickFlagsT{};
    return;
  }
  JumpToLabel(TrapState.clickLabel);
  if (clearFlags) ClickFlags = ClickFlagsT{};
  TrapState.clickLabel[0] = '\0';
}

void ServeClickTrap() {
  const bool rightOnly = TrapState.kind[kRightClickOnly] != 0;
  if (!rightOnly) {
    platform::Message m;
    platform::WindowHandle main = enginePtr ? enginePtr->window : 0;
    if (main != 0 && platform::TakeQueuedMessage(m, main, platform::WM_LBUTTONUP, platform::WM_LBUTTONUP)) {
      FireClickTrap(false);
      return;
    }
  }
  const bool fires = (TrapState.kind[kSkipToo] && !rightOnly && skipMode) || (!rightOnly && ClickFlags.left) ||
                     (ClickFlags.right && (TrapState.kind[kRightClickToo] || rightOnly));
  if (fires) FireClickTrap(true);
}

void MarkRead(int64_t i) {
  const int64_t byte = i >> 3;
  const uint8_t bit = uint8_t(1u << (i & 7));
  const bool inside = i >= 0 && byte < ReadHistory.size;
  if (readSkipMode && (!inside || (ReadHistory.bits[size_t(byte)] & bit) == 0)) skipMode = 0;
  if (inside) ReadHistory.bits[size_t(byte)] |= bit;
}

// The hook routine reads the tag with `gettag` and returns here.
void CallPretextHook(std::string_view tag) {
  // A full stack stops with the stack error rather than writing past it.
  PushCallStack(scriptCursor);
  SetTextTag(tag);
  JumpToLabel(HookLabels.pretextgosub);
  checkpointEnabled = 0;
  lineTagHandled = 1;
}

// The cursor is on "[": the tag runs from behind it to the first "]".
void LineTag() {
  if (At(scriptCursor + 1) == '[') ++scriptCursor;
  const char* b = scriptBuffer.c_str();
  int32_t end = scriptCursor + 1;
  while (end < scriptLength && b[end] != ']') ++end;
  CallPretextHook(std::string_view(b + scriptCursor + 1, size_t(end - scriptCursor - 1)));
}

// The offset of the next "】" as a whole character after `from`, or -1.
int32_t FindLenticularClose(int32_t from) {
  const char* b = scriptBuffer.c_str();
  for (int32_t i = from; i < scriptLength;) {
    const unsigned char c = static_cast<unsigned char>(b[i]);
    if (platform::IsSjisLead(c)) {
      if (c == kLenticularLead && static_cast<unsigned char>(b[i + 1]) == kLenticularClose) return i;
      i += 2;
    } else {
      ++i;
    }
  }
  return -1;
}

// "【" at the cursor: both brackets become "[[" and "]]" for the rest of the
// run. Without a "】" behind it the line is plain display text.
bool LenticularTag() {
  const int32_t close = FindLenticularClose(scriptCursor + 2);
  if (close < 0) return false;
  char* b = scriptBuffer.data();
  b[scriptCursor] = b[scriptCursor + 1] = '[';
  b[close] = b[close + 1] = ']';
  ++scriptCursor;
  LineTag();
  return true;
}

void AppendFullWidthNumber(std::string& text, int32_t value) {
  uint32_t magnitude = uint32_t(value);
  if (value < 0) {
    text += kFullWidthMinus;
    magnitude = 0u - magnitude;
  }
  char digits[10];
  int n = 0;
  do {
    digits[n++] = char(magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (n > 0) {
    text.push_back(char(kFullWidthDigitLead));
    text.push_back(char(kFullWidthZeroTrail + digits[--n]));
  }
}

void PadToLineEnd(std::string& text) {
  const int32_t perLine = TextWindowSettings.charsPerLine;
  if (perLine <= 0) return;  // a window without columns has no line end
  int64_t chars = int64_t(text.size() / 2);
  while (chars % perLine != 0) {
    text += kFullWidthSpace;
    ++chars;
  }
}

bool AtLineStart() {
  if (scriptCursor <= 0) return true;
  const unsigned char before = At(scriptCursor - 1);
  return before == '\n' || before == '\r';
}

void DisplayTextStatement(int defineMode) {
  if (!lineTagHandled && HookFlags.pretextgosubOn && AtLineStart()) {
    CallPretextHook({});
    return;
  }
  if (defineMode) ScriptError(SJ("定義ブロックエラー"), SJ("*defineブロックには、表示文はおけません。"));
  lineTagHandled = 0;
  std::string text;
  std::vector<int32_t> scriptOffsets;
  CollectDisplayText(text, &scriptOffsets);
  ShowText(text.c_str(), scriptOffsets);
  if (resetPending) ResetEngine();
}

enum ByteClass : uint8_t { kText, kEnd, kSeparator, kLabel, kComment, kBracket, kLenticular, kWord };

constexpr auto kByteClasses = [] {
  std::array<uint8_t, 256> t{};
  t['\0'] = kEnd;
  for (unsigned char c : {'\t', '\n', ' ', ':', '~'}) t[c] = kSeparator;
  t['*'] = kLabel;
  t[';'] = kComment;
  t['['] = kBracket;
  t[kLenticularLead] = kLenticular;
  for (int c = 'a'; c <= 'z'; ++c) t[size_t(c)] = t[size_t(c - 'a' + 'A')] = kWord;
  t['_'] = kWord;
  return t;
}();

// The main script's command statements as read once, by offset: the word,
// where the cursor goes behind it and what it means. Reading a word has no
// effect but the cursor, and its meaning is fixed for the main script of a
// run, so a statement met again runs exactly as if read anew.
// What a loop reads of it comes first, within one cache line.
struct alignas(64) ParsedCommand {
  int32_t after = 0;
  // A built-in whose checkpoint may be deferred (DefersCheckpoint): one
  // that only computes and jumps.
  bool defersCheckpoint = false;
  // Where its last plain run left the cursor, where the statement behind
  // the separators there begins, and that statement: a loop goes on to its
  // next statement without a lookup.
  mutable int32_t leftAt = -1;
  mutable int32_t nextAt = 0;
  mutable const ParsedCommand* next = nullptr;
  CompiledStatement compiled;
  std::string word;
  ResolvedCommand command;
};
OffsetCache<ParsedCommand> parsedCommands;

[[gnu::noinline]] void DefineModeCommand() {
  std::string word;
  ReadToken(word);
  ExecCommand(word, 1);
}

[[gnu::noinline]] const ParsedCommand& ParseCommand(uint64_t key) {
  const int32_t offset = scriptCursor;
  std::string word;
  ReadToken(word);
  ResolvedCommand command = ResolveCommand(word, 0);
  const bool defers = command.kind == ResolvedCommand::Kind::Builtin && DefersCheckpoint(command.def->word);
  ParsedCommand parsed;
  parsed.after = scriptCursor;
  parsed.defersCheckpoint = defers;
  if (defers) parsed.compiled = CompileStatement(command.def->word, scriptCursor);
  parsed.word = std::move(word);
  parsed.command = std::move(command);
  return parsedCommands.Add(offset, key, std::move(parsed));
}

uint64_t ParsedCommandKey() { return ScriptKey(userCommandGeneration); }

inline int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

inline int Order(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// One statement that only computes and jumps, the cursor behind its word,
// as its handler would run it with no debug window open. What the handler
// must report (a division by zero, a `next` without its `for`, a label
// table read anew) it reports itself.
[[gnu::always_inline]] inline void RunPlainStatement(const ParsedCommand& e) {
  using Op = CompiledStatement::Op;
  const CompiledStatement& s = e.compiled;
  switch (s.op) {
    case Op::Mov:
      scriptCursor = s.after;
      UntracedStore(s.target, UntracedValue(s.value));
      return;
    case Op::Add:
      scriptCursor = s.after;
      UntracedStore(s.target, Wrap(int64_t(NumVariableValue(s.target)) + UntracedValue(s.value)));
      return;
    case Op::Sub:
      scriptCursor = s.after;
      UntracedStore(s.target, Wrap(int64_t(NumVariableValue(s.target)) - UntracedValue(s.value)));
      return;
    case Op::Mul:
      scriptCursor = s.after;
      UntracedStore(s.target, Wrap(int64_t(NumVariableValue(s.target)) * UntracedValue(s.value)));
      return;
    case Op::Div:
    case Op::Mod: {
      const int32_t n = UntracedValue(s.value);
      if (n == 0) break;
      scriptCursor = s.after;
      const int32_t a = NumVariableValue(s.target);
      if (s.op == Op::Div) {
        UntracedStore(s.target, n == -1 ? Wrap(-int64_t(a)) : a / n);
      } else {
        UntracedStore(s.target, n == -1 ? 0 : a % n);
      }
      return;
    }
    case Op::Next: {
      if (!ForFrameOnTop()) break;
      const int32_t* frame = CallStack.entries + CallStack.depth - 4;
      const int32_t variable = frame[0], limit = frame[1], step = frame[2], body = -frame[3];
      UntracedStore(variable, int32_t(uint32_t(NumVariableValue(variable)) + uint32_t(step)));
      const int32_t value = NumVariableValue(variable);
      if ((value > limit && step > 0) || (value < limit && step < 0)) {
        CallStack.depth -= 4;
      } else {
        scriptCursor = body;
      }
      return;
    }
    case Op::If:
    case Op::NotIf: {
      const bool skipWhen = s.op == Op::NotIf;
      for (const SimpleCondition& c : s.conditions.conditions) {
        if (Holds(c.op, Order(UntracedValue(c.left), UntracedValue(c.right))) == skipWhen) {
          scriptCursor = s.conditions.lineEnd;
          return;
        }
      }
      scriptCursor = s.conditions.after;
      return;
    }
    case Op::Goto: {
      if (LabelTable.generation() != s.labelGeneration) break;
      // A label already in this log goes into it no more: the jump is the
      // cursor's move alone.
      const LabelEntry& label = LabelTable.entries[size_t(s.label.index)];
      if (label.loggedIn == LabelLogList.generation()) {
        scriptCursor = label.offset;
      } else {
        JumpToLabelTarget(s.label);
      }
      return;
    }
    case Op::Handler:
      break;
  }
  e.command.def->run();
}

// Runs the statements that only compute and jump back to back, while
// nothing a step begins with can be pending: no trap armed, no reset
// waiting, no debug window, the main script. None of them changes that,
// pumps messages, or touches the script, the user commands or the text
// cursor, so each runs exactly as its own step would run it. Stops in
// front of the first other statement, which it returns when it is one
// read before.
const ParsedCommand* RunPlainStatements() {
  const uint64_t key = ParsedCommandKey();
  const char* const bytes = scriptBuffer.c_str();
  const uint32_t length = uint32_t(scriptLength);
  const ParsedCommand* last = nullptr;
  for (;;) {
    const int32_t left = scriptCursor;
    const ParsedCommand* entry;
    if (last && last->leftAt == left) {
      if (ReadHistory.bits) {
        for (int32_t i = left; i < last->nextAt; ++i) MarkRead(i);
      }
      scriptCursor = last->nextAt;
      entry = last->next;
    } else {
      const auto byteAt = [&](int32_t i) -> unsigned char { return uint32_t(i) < length ? bytes[i] : 0; };
      unsigned char c = byteAt(scriptCursor);
      while (kByteClasses[c] == kSeparator) {
        if (ReadHistory.bits) MarkRead(scriptCursor);
        c = byteAt(++scriptCursor);
      }
      if (kByteClasses[c] != kWord) return nullptr;
      entry = parsedCommands.Find(scriptCursor, key);
      if (!entry || !entry->defersCheckpoint) return entry;
      if (last) {
        last->leftAt = left;
        last->nextAt = scriptCursor;
        last->next = entry;
      }
    }
    last = entry;
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
    if (--fuzzStepBudget < 0) platform::ExitProcess(0);
#endif
    if (checkpointEnabled && (TextCursor.column | TextCursor.line) == 0) DeferCheckpoint(scriptCursor);
    if (ReadHistory.bits) MarkRead(scriptCursor);
    scriptCursor = entry->after;
    commandDefineMode = 0;
    RunPlainStatement(*entry);
  }
}

// `entry`: the main script's statement as read before, or null.
void CommandStatement(int defineMode, const ParsedCommand* entry) {
  if (defineMode) {
    DefineModeCommand();
  } else {
    if (!entry) entry = &ParseCommand(ParsedCommandKey());
    scriptCursor = entry->after;
    ExecResolvedCommand(entry->command, entry->word, defineMode);
  }
  if (DebugWindowOpen() && DebugStepChecked()) {
    platform::MessageBox(enginePtr ? enginePtr->window : 0, SJ("ステップ実行中"), SJ("ステップ実行"),
                         platform::MB_OK);
  }
}

// One statement step; true when the loop must return.
bool Step(int defineMode) {
  if (menuResetRequested) {
    ResetEngine();
    menuResetRequested = 0;
  }
  // Only one trap is examined at a time.
  bool trapArmed = false;
  if (TrapState.kind[kIsTimer]) {
    trapArmed = TrapState.timerLabel[0] != '\0';
    if (trapArmed) ServeTimerTrap();
  } else if (TrapState.clickLabel[0] != '\0') {
    trapArmed = true;
    ServeClickTrap();
  }
  const bool plain = !defineMode && !trapArmed && !resetPending && !DebugWindowOpen();
  const ParsedCommand* stoppedAt = plain ? RunPlainStatements() : nullptr;

  unsigned char c = At(scriptCursor);
  if (kByteClasses[c] == kSeparator) [[likely]] {
    // Passing separators changes nothing but the cursor. The checkpoint
    // overwrites itself, so the statement behind them takes it as all of
    // them would have; the read history still marks every one. With a trap
    // armed each separator is a step of its own, as a trap may fire there.
    do {
      if (ReadHistory.bits) MarkRead(scriptCursor);
      ++scriptCursor;
      c = At(scriptCursor);
    } while (!trapArmed && kByteClasses[c] == kSeparator);
    // Without a trap nothing a step begins with can have changed: the
    // statement behind them runs in this step.
    if (trapArmed) return false;
  }
  const uint8_t kind = kByteClasses[c];
  // Only a statement read before is looked up here: reading one may end in
  // a fatal error, which must find the checkpoint taken before it.
  const ParsedCommand* entry = nullptr;
  if (kind == kWord && !defineMode) entry = plain ? stoppedAt : parsedCommands.Find(scriptCursor, ParsedCommandKey());
  if (!defineMode && checkpointEnabled && (TextCursor.column | TextCursor.line) == 0) {
    // Deferred, the next statement takes its checkpoint before anything can
    // read this one: no trap fires and no reset or step box runs between.
    if (entry && entry->defersCheckpoint && !trapArmed && !resetPending && !DebugWindowOpen()) {
      DeferCheckpoint(scriptCursor);
    } else {
      SaveCheckpoint();
    }
  }
  if (ReadHistory.bits) MarkRead(scriptCursor);

  if (kind == kWord) {
    CommandStatement(defineMode, entry);
    return (defineMode && gameStarted) || quitting;
  }
  switch (kind) {
    case kEnd:
      ScriptError(SJ("スクリプトエラー"), SJ("ファイルの終端に達しました。"));
    case kLabel: {
      std::string name;
      ReadLabel(name);
      LabelLogList.Add(name);
      return false;
    }
    case kComment: {
      const char* b = scriptBuffer.c_str();
      while (b[scriptCursor] != '\n' && b[scriptCursor] != '\0') ++scriptCursor;
      return false;
    }
    case kBracket:
      if (HookFlags.pretextgosubOn) {
        LineTag();
        return false;
      }
      break;
    case kLenticular:
      if (At(scriptCursor + 1) == kLenticularOpen && HookFlags.pretextgosubOn && bracketTags && LenticularTag()) {
        return false;
      }
      break;
    default:
      break;
  }
  DisplayTextStatement(defineMode);
  return false;
}

}  // namespace

void SetLabelField(char (&field)[256], std::string_view name) {
  const size_t n = std::min(name.size(), sizeof field - 1);
  std::memcpy(field, name.data(), n);
  field[n] = '\0';
}

void PushCallStack(int32_t entry) {
  if (CallStack.depth >= CallStackT::kCapacity || CallStack.depth < 0) {
    ScriptError(SJ("スタックエラー"), SJ("スタックが溢れました。"));
  }
  CallStack.entries[CallStack.depth++] = entry;
}

int32_t TopReturnOffset(const char* message) {
  const int32_t depth = CallStack.depth;
  if (depth <= 0 || depth > CallStackT::kCapacity) ScriptError(SJ("スタックエラー"), message);
  const int32_t entry = CallStack.entries[depth - 1];
  if (entry < 0 || entry > scriptLength) ScriptError(SJ("スタックエラー"), message);
  return entry;
}

void CollectDisplayText(std::string& text, std::vector<int32_t>* scriptOffsets) {
  text.clear();
  if (scriptOffsets) scriptOffsets->clear();
  // The bytes appended since the last call came from the script at `from`.
  const auto cameFrom = [&](int32_t from) {
    if (scriptOffsets) scriptOffsets->resize(text.size(), from);
  };
  // A value put in for `$`, `%` or `?` cannot be entered half way: resumed
  // at its start from inside, a wait there would come round for ever. Its
  // later bytes resume behind it.
  const auto substituted = [&](int32_t from) {
    if (!scriptOffsets) return;
    const size_t first = scriptOffsets->size();
    scriptOffsets->resize(text.size(), scriptCursor);
    if (first < text.size()) (*scriptOffsets)[first] = from;
  };
  bool braces = false;
  for (;;) {
    const int32_t from = scriptCursor;
    const unsigned char c = At(scriptCursor);
    if (platform::IsSjisLead(c)) {
      text.push_back(char(c));
      const unsigned char trail = At(scriptCursor + 1);
      if (trail == '\0') {
        ++scriptCursor;
        cameFrom(from);
        break;
      }
      text.push_back(char(trail));
      scriptCursor += 2;
      cameFrom(from);
      continue;
    }
    switch (c) {
      case '\0':
        goto collected;
      case '{':
        braces = true;
        break;
      case '}':
        braces = false;
        break;
      case '\n':
        if (!pageTagMode) goto collected;
        // The padding stands for the line feed behind the last character.
        PadToLineEnd(text);
        cameFrom(from);
        ++scriptCursor;
        continue;
      default:
        if (braces) break;
        if (c == '@' || c == '\\') {
          if (HookFlags.textgosubOn || pageTagMode) {
            // The rest of the line is a statement of its own.
            text.push_back(char(c));
            ++scriptCursor;
            cameFrom(from);
            if (scriptOffsets) scriptOffsets->push_back(scriptCursor);
            return;
          }
          break;
        }
        if (c == '$') {
          std::string value;
          ReadStringExpr(value);
          text += value;
          substituted(from);
          continue;
        }
        if ((c == '%' || c == '?') && !(scriptCursor >= 2 && At(scriptCursor - 2) == '!')) {
          AppendFullWidthNumber(text, ReadIntTerm());
          substituted(from);
          continue;
        }
        break;
    }
    text.push_back(char(c));
    ++scriptCursor;
    cameFrom(from);
  }
collected:
  // The waits the line-page modes add stand for the line's end.
  if (linePageMode) text.push_back('\\');
  if (linePage2Mode) {
    text.push_back(TextCursor.line >= TextWindowSettings.lines - clickstrLines ? '\\' : '@');
  }
  cameFrom(scriptCursor);
  if (scriptOffsets) scriptOffsets->push_back(scriptCursor);
}

void InterpretLoop(int defineMode) {
  if (defineMode) {
    JumpToLabel("define");
    TrapState.clickLabel[0] = '\0';
    gameStarted = 0;
  }
  SkipBlanks();
  while (!runEndRequested) {
#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
    if (--fuzzStepBudget < 0) platform::ExitProcess(0);
#endif
    if (Step(defineMode)) return;
  }
}

}  // namespace velm
