/*
 * Turns one statement into a CompiledStatement by scanning the bytes of its operands. The op is
 * set only when the operands fit a simple form; otherwise it stays Handler and the command's own
 * handler reads the statement. The script cursor ends where it was.
 */
#include "commands/compiled_statement.h"

#include "core/script.h"

namespace velm {
namespace {

inline bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
inline bool IsWordByte(unsigned char c, bool first) {
  c = static_cast<unsigned char>(c | ((c >= 'A' && c <= 'Z') ? 0x20 : 0));
  return (c >= 'a' && c <= 'z') || c == '_' || (!first && c >= '0' && c <= '9');
}

using Op = CompiledStatement::Op;

// `*name` with a name the word reader takes without an error.
bool IsPlainLabelWord(int32_t at) {
  while (IsBlank(ScriptByte(at))) ++at;
  if (ScriptByte(at) != '*') return false;
  ++at;
  while (IsBlank(ScriptByte(at))) ++at;
  int32_t length = 0;
  while (IsWordByte(ScriptByte(at + length), length == 0)) {
    // The longest name accepted has 254 bytes.
    if (++length >= 255) return false;
  }
  return length > 0;
}

}  // namespace

CompiledStatement CompileStatement(std::string_view builtinWord, int32_t at) {
  CompiledStatement s;
  struct Arithmetic {
    std::string_view word;
    Op op;
  };
  static constexpr Arithmetic kArithmetic[] = {{"mov", Op::Mov}, {"add", Op::Add}, {"sub", Op::Sub},
                                               {"mul", Op::Mul}, {"div", Op::Div}, {"mod", Op::Mod}};
  for (const Arithmetic& a : kArithmetic) {
    if (builtinWord != a.word) continue;
    SimpleTarget target;
    if (ScanSimpleTarget(at, target) && ScanSimpleIntExpr(target.after, s.value)) {
      s.op = a.op;
      s.target = target.number;
      s.after = s.value.after;
    }
    // The word has matched, so no other form can fit; after a failed scan the op is still Handler.
    return s;
  }
  if (builtinWord == "next") {
    s.op = Op::Next;
    s.after = at;
  } else if (builtinWord == "if" || builtinWord == "notif") {
    if (ScanSimpleConditions(at, s.conditions)) s.op = builtinWord == "if" ? Op::If : Op::NotIf;
  } else if (builtinWord == "goto" && IsPlainLabelWord(at)) {
    const int32_t cursor = scriptCursor;
    scriptCursor = at;
    s.label = ReadLabelTarget();
    scriptCursor = cursor;
    // A label that is not found is left to the handler of `goto`.
    if (s.label.index >= 0) {
      s.op = Op::Goto;
      // Kept with the target so that a later change of the label table can be noticed.
      s.labelGeneration = LabelTable.generation();
    }
  }
  return s;
}

}  // namespace velm
