// Jumps, subroutines, user-command arguments, counted loops, conditions,
// the click and timer traps, the end of the define block, resets and the
// debugging aids.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/compiled_statement.h"
#include "commands/families.h"
#include "core/debug_window.h"
#include "core/engine.h"
#include "core/expr.h"
#include "core/interpreter.h"
#include "core/lexer.h"
#include "core/menu_words.h"
#include "core/offset_cache.h"
#include "core/run_loop.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/strbuf.h"
#include "core/variables.h"
#include "graphics/sprites.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sjis.h"
#include "plugins/plugins.h"
#include "save/log_list.h"
#include "sound/sound.h"
#include "text/text.h"

namespace velm {
namespace {

inline unsigned char At(int64_t offset) { return ScriptByte(offset); }

[[noreturn]] void StackError(const char* text) { ScriptError(SJ("スタックエラー"), SJ(text)); }
[[noreturn]] void Error(const char* text) { ScriptError(SJ("エラー"), SJ(text)); }

// ---- jumps and subroutines ---------------------------------------------------

void Goto() { JumpToLabelTarget(ReadLabelTarget()); }

// The label is read before the cursor is pushed, so the saved offset lies behind the whole
// statement and a plain return resumes there, not at the label argument.
void Gosub() {
  // The last accepted call is made at depth 999 and raises it to 1000.
  if (CallStack.depth > 999) StackError("gosub文のせいでスタックが溢れました。");
  const LabelTarget& label = ReadLabelTarget();
  PushCallStack(scriptCursor);
  JumpToLabelTarget(label);
}

// Without a label, return goes back to the offset on top of the call stack. With a label, that
// offset is dropped unused and the script continues at the label. Either way exactly one entry is
// removed.
void Return() {
  if (CallStack.depth <= 0) StackError("returnとgosub文が正しく対応していません。");
  SkipBlanks();
  const unsigned char c = At(scriptCursor);
  // The end of the script ends the statement like a line feed.
  if (c != '\n' && c != ':' && c != ';' && c != '\0') {
    const LabelTarget& label = ReadLabelTarget();
    --CallStack.depth;
    JumpToLabelTarget(label);
  } else {
    // A for frame ends with a negated offset, so a negative top entry means a loop is still open.
    // The capacity test keeps the index inside the array.
    if (CallStack.depth <= CallStackT::kCapacity && CallStack.entries[CallStack.depth - 1] < 0) {
      StackError("おそらくfor文中からreturnしています。for文中からreturnでループの外に出ないようにしてください。");
    }
    scriptCursor = TopReturnOffset(SJ("returnとgosub文が正しく対応していません。"));
    --CallStack.depth;
  }
  // The flag is cleared before any text is shown, so one return consumes it. The wait glyph then
  // goes through ShowText, with the cursor already at the place returned to.
  if (rgosubActive) {
    rgosubActive = 0;
    if (waitGlyphKind == 0) ShowText("@");
    if (waitGlyphKind == 1) ShowText("\\");
  }
}

// Forgets the latest gosub without moving the cursor, so the script runs on from here and a later
// return belongs to the call before it.
void NoReturn() {
  if (CallStack.depth <= 0) StackError("noreturnとgosub文が正しく対応していません。");
  --CallStack.depth;
}

// Labels are counted from 0: with n = 2 and the list *a,*b,*c, the loop reads past *a and *b and
// the jump goes to *c. Zero or a negative n takes the first label. Labels behind the chosen one
// are not read, because the jump moves the cursor away.
void TableGoto() {
  const int32_t n = EvalIntExpr();
  ExpectComma();
  for (int32_t i = 0; i < n; ++i) {
    ReadLabelTarget();
    ExpectComma();
  }
  JumpToLabelTarget(ReadLabelTarget());
}

// "~" is also a trail byte of two-byte characters; only a whole one counts.
void JumpForward() {
  const char* b = scriptBuffer.c_str();
  int32_t i = scriptCursor;
  for (;;) {
    if (i >= scriptLength || b[i] == '\0') ScriptError(SJ("エラー"), SJ("jumpf命令が~を見つけられませんでした。"));
    const unsigned char c = static_cast<unsigned char>(b[i]);
    if (c == '~') break;
    // A lead byte takes its trail byte with it, unless the next byte is the terminator, which must
    // not be stepped over or the loop would miss the end.
    i += platform::IsSjisLead(c) && b[i + 1] != '\0' ? 2 : 1;
  }
  scriptCursor = i + 1;
}

// Backwards, character boundaries are only known from a line start (a line
// feed is never a trail byte), so each line is read forwards.
void JumpBackward() {
  const char* b = scriptBuffer.c_str();
  // The cursor may stand at the end of the script, where there is no byte to test, so the search
  // begins at the last byte at the latest.
  int32_t pos = std::min(scriptCursor, scriptLength - 1);
  while (pos >= 0) {
    int32_t start = pos;
    while (start > 0 && b[start - 1] != '\n') --start;
    int32_t found = -1;
    for (int32_t i = start; i <= pos;) {
      const unsigned char c = static_cast<unsigned char>(b[i]);
      // Later hits overwrite earlier ones, so the line yields the "~" nearest before the starting
      // position, which itself is included.
      if (c == '~') found = i;
      i += platform::IsSjisLead(c) && b[i + 1] != '\0' ? 2 : 1;
    }
    if (found >= 0) {
      scriptCursor = found + 1;
      return;
    }
    // This is the line feed that ends the previous line. From the first line it becomes -1, which
    // ends the search.
    pos = start - 1;
  }
  ScriptError(SJ("エラー"), SJ("jumpb命令が~を見つけられませんでした。"));
}

[[noreturn]] void SkipOutOfRange() { ScriptError(SJ("構文エラー"), SJ("SKIPがスクリプトの範囲を飛び出しました。")); }

// Moves by line feeds, not by statements. A positive n passes n of them and lands at a line start,
// so 1 is the next line. Zero leaves the cursor behind the argument. Leaving the script in either
// direction is an error.
void Skip() {
  const int32_t n = EvalIntExpr();
  const char* b = scriptBuffer.c_str();
  int32_t p = scriptCursor;
  if (n > 0) {
    for (int32_t k = 0; k < n; ++k) {
      while (p < scriptLength && b[p] != '\n') ++p;
      if (p >= scriptLength) SkipOutOfRange();
      ++p;
    }
  } else if (n < 0) {
    // A cursor on the line feed of its own line steps back first, or that line feed would be
    // counted as one already crossed.
    if (p < scriptLength && b[p] == '\n') --p;
    // One more line feed than lines is needed, since the first only ends the previous line: -1
    // crosses two. The count is 64-bit because negating the smallest 32-bit n would overflow.
    for (int64_t k = 0; k < 1 - int64_t(n); ++k) {
      for (;;) {
        // The position is -1 when the line feed just crossed was the script's first byte.
        if (p < 0) SkipOutOfRange();
        if (b[p] == '\n') break;
        if (p == 0) SkipOutOfRange();
        --p;
      }
      --p;
    }
    // Undoes the last step back, so the cursor rests on the line feed in front of the target line.
    ++p;
  }
  scriptCursor = p;
}

// ---- counted loops -------------------------------------------------------------

[[noreturn]] void ForFormatError() {
  ScriptError(SJ("構文エラー"), SJ("for文の書式が違います。for %変数番号=数字 to 数字 (step 数字)です。"));
}

// The limit itself still runs: with limit 3 and step 1, value 3 goes on and 4 is finished. A
// negative step mirrors this. With step 0 neither side holds, so such a loop ends only by leaving
// it another way.
bool LoopFinished(int32_t value, int32_t limit, int32_t step) {
  return (value > limit && step > 0) || (value < limit && step < 0);
}

// Statement by statement to the first one that begins with `next`; the
// cursor ends behind that word. Inner loops are not counted.
void SkipToNext() {
  // The scan first runs to the end of the current statement, so what is left of a for or break
  // statement is never taken for a `next`.
  const char* b = scriptBuffer.c_str();
  std::string word;
  for (;;) {
    while (scriptCursor < scriptLength && b[scriptCursor] != '\n' && b[scriptCursor] != ':') ++scriptCursor;
    if (scriptCursor >= scriptLength) ScriptError(SJ("構文エラー"), SJ("for文に対応するnext文が見つかりません。"));
    ++scriptCursor;
    ReadToken(word);
    if (word == "next") return;
  }
}

// Pushes a frame of four entries: variable number, limit, step and the negated offset of the loop
// body. Next and Break read or drop all four together, so the layout and the count must agree in
// all three.
void For() {
  // Four entries are needed; from depth 996 they bring the stack to 1000, the same ceiling as
  // gosub.
  if (CallStack.depth > 996) StackError("for文のせいでスタックが溢れました。");
  SkipBlanks();
  if (At(scriptCursor) != '%') ForFormatError();
  ++scriptCursor;
  const int32_t variable = ReadIntTerm();
  SkipBlanks();
  if (At(scriptCursor) != '=') ForFormatError();
  ++scriptCursor;
  // The start value is stored before the limit is read, so in "for %1=3 to %1+2" the limit is 5.
  WriteNumVariable(variable, EvalIntExpr());
  ClampVariables();
  std::string word;
  ReadToken(word);
  if (word != "to") ForFormatError();
  const int32_t limit = EvalIntExpr();
  int32_t step = 1;
  SkipBlanks();
  // One letter decides whether a step follows. A word with "s" that is not "step" is a format
  // error; anything else is left unread for the next statement and the step stays 1.
  if (At(scriptCursor) == 's') {
    ReadToken(word);
    if (word != "step") ForFormatError();
    step = EvalIntExpr();
  }
  PushCallStack(variable);
  PushCallStack(limit);
  PushCallStack(step);
  // Pushed last so that it is the top entry. The cursor is already past the for statement, so the
  // negated value is below zero and cannot be mistaken for a gosub's return offset.
  PushCallStack(-scriptCursor);
  // The value is read back after clamping. A loop already past its limit, such as 5 to 3 with step
  // 1, runs no times: its frame is dropped and the body skipped.
  if (LoopFinished(NumVariableValue(variable), limit, step)) {
    CallStack.depth -= 4;
    SkipToNext();
  }
}

// Limit and step come from the frame, so changing the variables they were computed from does not
// affect a running loop. The loop variable is read afresh, so the body may change it.
void Next() {
  if (!ForFrameOnTop()) StackError("next文とfor文が正しく対応していません。");
  const int32_t* frame = CallStack.entries + CallStack.depth - 4;
  const int32_t variable = frame[0], limit = frame[1], step = frame[2], body = -frame[3];
  // The addition is done unsigned, where overflow wraps; signed overflow would be undefined
  // behaviour.
  WriteNumVariable(variable, int32_t(uint32_t(NumVariableValue(variable)) + uint32_t(step)));
  ClampVariables();
  if (LoopFinished(NumVariableValue(variable), limit, step)) {
    // The cursor is already behind `next`, so dropping the frame is all it takes to go on after
    // the loop.
    CallStack.depth -= 4;
  } else {
    scriptCursor = body;
  }
}

// With a label, break drops the frame and jumps there; without one it continues behind the
// following `next`. That `next` is skipped and not run, so the frame has to be dropped here.
void Break() {
  if (!ForFrameOnTop()) StackError("break文とfor文が正しく対応していません。");
  SkipBlanks();
  if (At(scriptCursor) == '*') {
    const LabelTarget& label = ReadLabelTarget();
    CallStack.depth -= 4;
    JumpToLabelTarget(label);
    return;
  }
  SkipToNext();
  CallStack.depth -= 4;
}

// ---- conditions ------------------------------------------------------------------

[[noreturn]] void ConditionError() { Error("if条件式が間違っています。"); }

inline bool IsBlankByte(unsigned char c) { return c == ' ' || c == '\t'; }

// A comparison operator at `at` and the blanks behind it; false for any
// other byte, and for a "!" without "=", which would leave the condition
// unread.
bool ScanOperator(int32_t& at, Compare& op) {
  // Two bytes decide the operator: "=" and "==" are the same, and "<>" equals "!=". The position
  // is changed only once an operator is recognised, so a false result leaves it as it was.
  const unsigned char c = At(at), next = At(at + 1);
  int width = 1;
  switch (c) {
    case '=':
      op = Compare::Equal;
      if (next == '=') width = 2;
      break;
    case '!':
      if (next != '=') return false;
      op = Compare::NotEqual;
      width = 2;
      break;
    case '<':
      op = next == '>' ? Compare::NotEqual : next == '=' ? Compare::LessEqual : Compare::Less;
      if (next == '>' || next == '=') width = 2;
      break;
    case '>':
      op = next == '=' ? Compare::GreaterEqual : Compare::Greater;
      if (next == '=') width = 2;
      break;
    default:
      return false;
  }
  at += width;
  while (IsBlankByte(At(at))) ++at;
  return true;
}

// Scans on a copy of the cursor and moves the real one only when an operator was found.
Compare ReadOperator() {
  SkipBlanks();
  int32_t at = scriptCursor;
  Compare op;
  if (!ScanOperator(at, op)) ConditionError();
  scriptCursor = at;
  return op;
}

// The first byte selects the kind: f or l for the log checks, a quote or "$" for a string
// comparison, anything else for integers. Both sides of a comparison must be of the same kind.
bool ReadCondition() {
  SkipBlanks();
  const unsigned char first = At(scriptCursor);
  const unsigned char lower = first >= 'A' && first <= 'Z' ? first + ('a' - 'A') : first;
  if (lower == 'f' || lower == 'l') {
    std::string word;
    ReadToken(word);
    if (lower == 'f' && word == "fchk") {
      if (commandDefineMode) Error("fchk条件式は、定義ブロックでは使えません。");
      std::string file;
      ReadStringExpr(file);
      return FileLogList.Contains(file);
    }
    if (lower == 'l' && word == "lchk") {
      if (commandDefineMode) Error("lchk条件式は、定義ブロックでは使えません。");
      return LabelLogList.Contains(ReadLabelArgument());
    }
    // Any other word with f or l in front is an error; it is not tried as an integer expression.
    ConditionError();
  }
  if (first == '"' || first == '$') {
    std::string left, right;
    ReadStringExpr(left);
    const Compare op = ReadOperator();
    ReadStringExpr(right);
    // std::string compares bytes as unsigned; a prefix is the smaller.
    const int order = left.compare(right);
    return Holds(op, order < 0 ? -1 : order > 0 ? 1 : 0);
  }
  const int32_t left = EvalIntExpr();
  const Compare op = ReadOperator();
  const int32_t right = EvalIntExpr();
  // The sides are compared, not subtracted, because the difference of two 32-bit numbers can
  // overflow.
  return Holds(op, left < right ? -1 : left > right ? 1 : 0);
}

// Behind the next line feed from `at`, or the end of the script.
int32_t NextLineStart(int32_t at) {
  // An offset outside the script is returned unchanged, which also keeps the length given to
  // memchr positive.
  if (at < 0 || at >= scriptLength) return at;
  const char* b = scriptBuffer.c_str();
  const void* lf = std::memchr(b + at, '\n', size_t(scriptLength - at));
  return lf ? int32_t(static_cast<const char*>(lf) - b) + 1 : scriptLength;
}

void SkipRestOfLine() { scriptCursor = NextLineStart(scriptCursor); }

// Simple conditions never read differently, so they are kept by offset
// and evaluated without reading them again.
OffsetCache<SimpleConditions> simpleConditions;

}  // namespace

// Succeeds only if the whole chain of conditions is simple; one that is not makes the caller read
// everything the slow way. The script cursor is not touched, and on failure `out` may hold the
// conditions scanned so far, so it must be discarded.
bool ScanSimpleConditions(int32_t at, SimpleConditions& out) {
  for (;;) {
    while (IsBlankByte(At(at))) ++at;
    SimpleCondition c;
    if (!ScanSimpleIntExpr(at, c.left)) return false;
    at = c.left.after;
    if (!ScanOperator(at, c.op) || !ScanSimpleIntExpr(at, c.right)) return false;
    at = c.right.after;
    out.conditions.push_back(c);
    // A single "&" and "&&" join conditions alike.
    if (At(at) != '&') break;
    ++at;
    if (At(at) == '&') ++at;
  }
  // Both outcomes are stored: where the statement goes on when the conditions pass, and the next
  // line's start when they do not.
  out.after = at;
  out.lineEnd = NextLineStart(at);
  return true;
}

namespace {

// Only the parsed form is cached. The values are computed at every call, since variables change
// between runs of the same line.
bool HoldsNow(const SimpleCondition& c) {
  const int32_t left = SimpleIntExprValue(c.left);
  const int32_t right = SimpleIntExprValue(c.right);
  return Holds(c.op, left < right ? -1 : left > right ? 1 : 0);
}

// `if` runs the rest of the line when every condition holds, `notif` when
// none does; the first deciding condition ends the reading.
void Conditions(bool skipWhen) {
  const uint64_t key = ScriptKey();
  const SimpleConditions* simple = simpleConditions.Find(scriptCursor, key);
  if (!simple) {
    SimpleConditions scanned;
    // A failed scan stores nothing and leaves the cursor in place, so the reading loop below
    // starts from the same offset.
    if (ScanSimpleConditions(scriptCursor, scanned)) simple = &simpleConditions.Add(scriptCursor, key, std::move(scanned));
  }
  if (simple) {
    for (const SimpleCondition& c : simple->conditions) {
      if (HoldsNow(c) == skipWhen) {
        scriptCursor = simple->lineEnd;
        return;
      }
    }
    scriptCursor = simple->after;
    return;
  }
  // Conditions behind the deciding one are never read, so errors in them stay unreported until the
  // earlier ones let the reading reach them.
  for (;;) {
    if (ReadCondition() == skipWhen) {
      SkipRestOfLine();
      return;
    }
    SkipBlanks();
    if (At(scriptCursor) != '&') return;
    ++scriptCursor;
    if (At(scriptCursor) == '&') ++scriptCursor;
  }
}

void If() { Conditions(false); }
void NotIf() { Conditions(true); }

// A label that does not exist shows up as a negative index and gives 0 instead of a jump.
void LabelExist() {
  const int32_t target = ReadVariableTarget('%', "エラー", "labelexistの第一引数は数字変数です。");
  ExpectComma();
  WriteNumVariable(target, ReadLabelTarget().index >= 0 ? 1 : 0);
}

// ---- user commands ---------------------------------------------------------------

void DefSub() {
  std::string word;
  ReadToken(word);
  if (!word.empty() && word[0] == '_') Error("defsubサブルーチンの一文字目に_は使えません。");
  AddUserCommand(word);
}

// Written as $n, %n, i%n and s%n in the parameter list. The last two receive the number of the
// caller's variable, not its content.
enum class ParamKind { String, Number, NumberRef, StringRef };

// The caller's arguments are read at p, the top entry of the call stack,
// and the entry is moved behind them.
void GetParam() {
  int32_t p = TopReturnOffset(SJ("getparamとdefsub文が正しく対応していません。"));
  for (;;) {
    SkipBlanks();
    const unsigned char c = At(scriptCursor);
    ParamKind kind;
    if (c == '$') {
      kind = ParamKind::String;
      ++scriptCursor;
    } else if (c == '%') {
      kind = ParamKind::Number;
      ++scriptCursor;
    } else if ((c == 'i' || c == 's') && At(scriptCursor + 1) == '%') {
      kind = c == 'i' ? ParamKind::NumberRef : ParamKind::StringRef;
      scriptCursor += 2;
    } else {
      Error("getparam指定が間違っています。");
    }
    const int32_t target = ReadIntTerm();
    const int32_t list = scriptCursor;
    scriptCursor = p;
    SkipBlanks();
    switch (kind) {
      case ParamKind::String: {
        std::string text;
        if (At(scriptCursor) == '*') {
          // The star is put back in front, so the variable holds a label as the script writes it,
          // for example "*start".
          text = "*" + ReadLabelArgument();
        } else {
          ReadStringExpr(text);
        }
        WriteStrVariable(target, text);
        break;
      }
      case ParamKind::Number:
        WriteNumVariable(target, EvalIntExpr());
        break;
      case ParamKind::NumberRef:
        if (At(scriptCursor) != '%') Error("数字変数があるべきところで数字変数がありません");
        ++scriptCursor;
        // For "i%5" called with %12, variable 5 receives 12, so the subroutine can reach the
        // caller's variable through it.
        WriteNumVariable(target, ReadIntTerm());
        break;
      case ParamKind::StringRef:
        if (At(scriptCursor) != '$') Error("文字変数があるべきところで数字変数がありません");
        ++scriptCursor;
        // The number of the caller's string variable is itself stored in a number variable.
        WriteNumVariable(target, ReadIntTerm());
        break;
    }
    p = scriptCursor;
    scriptCursor = list;
    SkipBlanks();
    // The subroutine's own list decides how many arguments are read; a comma is demanded from the
    // caller only when another parameter follows.
    if (At(scriptCursor) != ',') break;
    ExpectComma();
    const int32_t nextTarget = scriptCursor;
    scriptCursor = p;
    ExpectComma();
    p = scriptCursor;
    scriptCursor = nextTarget;
  }
  // Without this, return would resume at the caller's arguments and run them as statements.
  CallStack.entries[CallStack.depth - 1] = p;
}

// The target's first character picks what is fetched: "%" and "?" take the numeric result, "$" the
// string. Neither result is cleared, so it can be fetched again.
void GetRet() {
  SkipBlanks();
  switch (At(scriptCursor)) {
    case '%': {
      ++scriptCursor;
      WriteNumVariable(ReadIntTerm(), retValue);
      ClampVariables();
      return;
    }
    case '?': {
      ++scriptCursor;
      int32_t number = 0;
      IndexList indices;
      ReadArrayRef(number, indices, 1);
      SetArrayElementByNumber(number, indices, retValue);
      return;
    }
    case '$':
      ++scriptCursor;
      WriteStrVariable(ReadIntTerm(), retString);
      return;
    default:
      ScriptError(SJ("構文エラー"), SJ("getretの第一引数は数字／文字変数／配列です。"));
  }
}

// ---- the end of the define block, resets --------------------------------------

void Game() {
  if (menuDeleted) RemoveMenuForGame();
  UseDefaultFontFace();
  gameStarted = 1;
  if (menuResetDone) AttachScriptMenu();
  InitializeLayerPlugins();
}

// The sound is stopped before its device is closed. The end of the run is only requested here by a
// flag; this command itself returns normally.
void DefineReset() {
  StopAllSound(true);
  StopAndCloseWaveDevice();
  runEndRequested = 1;
}

void Reset() { ResetEngine(); }

// ---- traps -------------------------------------------------------------------------

void DiscardQueued(uint32_t message) {
  const platform::WindowHandle main = enginePtr ? enginePtr->window : 0;
  if (main == 0) return;
  platform::Message m;
  while (platform::TakeQueuedMessage(m, main, message, message)) {
  }
}

// `off`, `stop` or `resume` for one trap; false for any other word.
bool TrapWord(TrapSlot slot, char (&label)[256]) {
  std::string word;
  ReadToken(word);
  int32_t& state = TrapState.state[slot];
  if (word == "off") {
    label[0] = '\0';
  } else if (word == "stop") {
    state = 1;
  } else if (word == "resume") {
    if (state == 2) {
      JumpToLabel(label);
      // Cleared after the jump, which still needs the name; the trap is used up by it.
      label[0] = '\0';
    }
    state = 0;
  } else {
    return false;
  }
  return true;
}

// A new label also resets the state to 0, so a trap stopped earlier is active again without a
// resume.
void ClickTrapArgument() {
  if (At(scriptCursor) == '*') {
    TrapState.kind[kIsTimer] = 0;
    SetLabelField(TrapState.clickLabel, ReadLabelArgument());
    TrapState.state[kClickTrap] = 0;
    // Input given before the trap was set does not fire it.
    DiscardQueued(platform::WM_LBUTTONUP);
    DiscardQueued(platform::WM_CHAR);
    return;
  }
  if (!TrapWord(kClickTrap, TrapState.clickLabel)) {
    Error("trap命令のパラメータは、offもしくは*ラベル名もしくはstopもしくはresumeです。");
  }
}

// The click variants share one label and state and differ only in these flags. They are set before
// the argument is read, so they change with off, stop and resume too.
void Trap() {
  TrapState.kind[kRightClickToo] = 0;
  TrapState.kind[kSkipToo] = 0;
  TrapState.kind[kRightClickOnly] = 0;
  ClickTrapArgument();
}

// The skip flag is left as it was; only `trap` clears it.
void LrTrap() {
  TrapState.kind[kRightClickToo] = 1;
  TrapState.kind[kRightClickOnly] = 0;
  ClickTrapArgument();
}

void RTrap() {
  TrapState.kind[kRightClickToo] = 0;
  TrapState.kind[kRightClickOnly] = 1;
  ClickTrapArgument();
}

// Adds the skip flag and keeps the right-click flags from the trap command before it.
void Trap2() {
  TrapState.kind[kSkipToo] = 1;
  ClickTrapArgument();
}

void LrTrap2() {
  TrapState.kind[kRightClickToo] = 1;
  TrapState.kind[kSkipToo] = 1;
  TrapState.kind[kRightClickOnly] = 0;
  ClickTrapArgument();
}

void TimerTrap() {
  if (At(scriptCursor) == '*') {
    TrapState.kind[kIsTimer] = 1;
    SetLabelField(TrapState.timerLabel, ReadLabelArgument());
    TrapState.state[kTimerTrap] = 0;
    ExpectComma();
    const int32_t ms = EvalIntExpr();
    // The time counts from the moment the statement has been read: 5000 is due five seconds later.
    // Unsigned addition lets the sum wrap with the 32-bit millisecond clock.
    TrapState.timerDue = platform::TimeGetTime() + uint32_t(ms);
    return;
  }
  if (!TrapWord(kTimerTrap, TrapState.timerLabel)) {
    Error("timertrap命令の第一パラメータは、offもしくは*ラベル名もしくはstopもしくはresumeです。");
  }
}

// The variable is set to 0 before the capture is armed, so an old value cannot pass for a click.
// `off` disarms it and leaves the variable's value alone.
void LrTrapValue() {
  SkipBlanks();
  if (At(scriptCursor) == '%') {
    ++scriptCursor;
    const int32_t variable = ReadIntTerm();
    ClickCapture.variable = variable;
    WriteNumVariable(variable, 0);
    ClickCapture.armed = 1;
    return;
  }
  std::string word;
  ReadToken(word);
  if (word != "off") Error("getclick命令の引数は数字変数です");
  ClickCapture.armed = 0;
}

// ---- debugging aids --------------------------------------------------------------

void DebugLog() { debugLogToFile = EvalIntExpr(); }

void CreateDebugWindowCommand() { CreateDebugWindow(); }

void ChkDbg() {
  const int32_t target = ReadVariableTarget('%', "構文エラー", "chkdbgの第一引数は数字変数です。");
  // Only the presence of the file counts; it is not opened.
  WriteNumVariable(target, platform::FileExists("80273648") ? 1 : 0);
}

// Shows two numbers of sprite 1 through the script error box, as both its title and its text.
void TestFunc() {
  const Surface& sprite = SpriteTable.surface[1];
  char text[32];
  std::snprintf(text, sizeof text, "%d %d", int(sprite.lastFrameTime), int(sprite.cell));
  ScriptError(text, text);
}

// Handlers take no parameters: each reads its own arguments from the script cursor and must leave
// it where the script is to go on.
constexpr CommandDef kCommands[] = {
    {"goto", CommandGroup::A, Goto},
    {"gosub", CommandGroup::A, Gosub},
    {"return", CommandGroup::A, Return},
    {"noreturn", CommandGroup::A, NoReturn},
    {"tablegoto", CommandGroup::A, TableGoto},
    {"jumpf", CommandGroup::A, JumpForward},
    {"jumpb", CommandGroup::A, JumpBackward},
    {"skip", CommandGroup::A, Skip},
    {"for", CommandGroup::A, For},
    {"next", CommandGroup::A, Next},
    {"break", CommandGroup::A, Break},
    {"if", CommandGroup::A, If},
    {"notif", CommandGroup::A, NotIf},
    {"labelexist", CommandGroup::R, LabelExist},
    {"defsub", CommandGroup::D, DefSub},
    {"getparam", CommandGroup::A, GetParam},
    {"getret", CommandGroup::R, GetRet},
    {"game", CommandGroup::D, Game},
    {"definereset", CommandGroup::A, DefineReset},
    {"reset", CommandGroup::R, Reset},
    {"trap", CommandGroup::R, Trap},
    {"lr_trap", CommandGroup::R, LrTrap},
    {"r_trap", CommandGroup::R, RTrap},
    {"trap2", CommandGroup::R, Trap2},
    {"lr_trap2", CommandGroup::R, LrTrap2},
    {"timertrap", CommandGroup::R, TimerTrap},
    {"lr_trap_value", CommandGroup::R, LrTrapValue},
    {"debuglog", CommandGroup::A, DebugLog},
    {"createdebugwindow", CommandGroup::D, CreateDebugWindowCommand},
    {"chkdbg", CommandGroup::D, ChkDbg},
    {"testfunc", CommandGroup::A, TestFunc},
};

}  // namespace

// A const object at namespace scope is private to its file by default; `extern` makes this one
// visible to the others.
extern const CommandFamily kFlowCommands{"flow", kCommands};

}  // namespace velm
