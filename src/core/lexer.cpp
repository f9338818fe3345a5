/*
 * Turns the script bytes at the shared cursor into words, numbers, colours and strings, moving the
 * cursor behind what was read. Integer and string terms call themselves for nested forms, with a
 * depth guard held at each level, and a string term reads its variable's number as an integer
 * term. String expressions join terms on plus signs. Malformed input ends in ScriptError, which
 * does not come back, so the readers return no error codes.
 */
#include "core/lexer.h"

#include <cstdio>

#include "core/debug_window.h"
#include "core/engine.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"
#include "core/term_depth.h"
#include "core/variables.h"
#include "save/log_list.h"

namespace velm {

namespace {

inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The value of one hex digit in either case, or -1; a NUL also gives -1, which stops ParseColor at
// the end of a short string.
int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Up to 18 digits at the cursor, wrapped to 32 bits. Blanks behind are
// skipped only when a digit was read, so "- 5" leaves the cursor on the blank.
int32_t ReadDecimal() {
  const char* b = scriptBuffer.c_str();
  int32_t at = scriptCursor;
  if (at < 0 || at >= scriptLength) return 0;
  // The buffer ends in a NUL, which is no digit.
  uint64_t value = 0;
  int digits = 0;
  while (IsDigit(static_cast<unsigned char>(b[at]))) {
    // Eighteen digits stay below 10^18, so the 64-bit sum cannot overflow; a nineteenth digit is
    // an error, even behind leading zeros.
    if (digits == 18) {
      std::string shown(b + at - digits, size_t(digits + 1));
      std::snprintf(messageBuffer, kMessageBufferSize, SJ("数字が長すぎます。:%s"), shown.c_str());
      scriptCursor = at + 1;
      ScriptError(SJ("構文エラー"), messageBuffer);
    }
    value = value * 10 + unsigned(b[at] - '0');
    ++digits;
    ++at;
  }
  scriptCursor = at;
  if (digits > 0) SkipBlanks();
  // Keeps the low 32 bits: 4294967295 becomes -1 and 4294967301 becomes 5.
  return int32_t(uint32_t(value));
}

[[noreturn]] void ConditionFormError() {
  ScriptError(SJ("エラー"), SJ("ファイル文字列指定は(\"ファイル名\")という形式です。"));
}

// Takes the bytes between two quotes on one line, with no escapes. Searching by byte is enough,
// since a quote's value cannot be the second byte of a Shift-JIS character.
void ReadLiteral(std::string& text) {
  ++scriptCursor;  // the opening quote
  const char* b = scriptBuffer.c_str();
  int32_t start = scriptCursor;
  int32_t at = start;
  for (;;) {
    unsigned char c = ScriptByte(at);
    if (c == '"') break;
    if (c == '\n' || c == '\0') ScriptError(SJ("構文エラー"), SJ("文字列中に改行が有ります。"));
    // Tested after the closing quote, so a literal of exactly kMaxLiteralBytes is still accepted.
    if (size_t(at - start) == kMaxLiteralBytes) {
      std::string shown(b + start, size_t(at - start + 1));
      std::snprintf(messageBuffer, kMessageBufferSize, SJ("文字列が長すぎます。:%s"), shown.c_str());
      scriptCursor = at + 1;
      ScriptError(SJ("構文エラー"), messageBuffer);
    }
    ++at;
  }
  text.assign(b + start, size_t(at - start));
  scriptCursor = at + 1;
  SkipBlanks();
}

void Cut(std::string& text) {
  if (text.size() > kMaxStringBytes) TruncateSjis(text, kMaxStringBytes);
}

}  // namespace

// Passes line feeds too, so the cursor may end on a later line; a NUL stops it.
void SkipWhitespace() {
  for (;;) {
    unsigned char c = ScriptByte(scriptCursor);
    if (c != ' ' && c != '\t' && c != '\n') return;
    ++scriptCursor;
  }
}

void ExpectComma() {
  SkipBlanks();
  if (ScriptByte(scriptCursor) != ',')
    ScriptError(SJ("構文エラー"), SJ("コンマが必要なところにコンマが有りません。"));
  ++scriptCursor;
  SkipBlanks();
}

// Reads a letter or underscore followed by letters, digits or underscores, and returns it in lower
// case. At any other byte, as in "2abc", the word is empty and the cursor has passed only blanks;
// callers must handle that.
void ReadToken(std::string& word) {
  word.clear();
  SkipBlanks();
  if (scriptCursor < 0 || scriptCursor > scriptLength) return;
  const char* b = scriptBuffer.c_str();
  const int32_t start = scriptCursor;  // the buffer ends in a NUL, which ends the word
  int32_t at = start;
  for (;;) {
    unsigned char c = static_cast<unsigned char>(b[at]);
    // Folded for the test alone; the word itself is lowered after it is copied.
    c = static_cast<unsigned char>(c | ((c >= 'A' && c <= 'Z') ? 0x20 : 0));
    bool letter = (c >= 'a' && c <= 'z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && at > start)) break;
    ++at;
    // Stopping at 255 marks the word as too long, so 254 bytes is the longest accepted.
    if (at - start == 255) break;
  }
  word.assign(b + start, size_t(at - start));
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  scriptCursor = at;
  if (word.size() == 255) {
    std::snprintf(messageBuffer, kMessageBufferSize, SJ("長すぎるトークンです:%s"), word.c_str());
    ScriptError(SJ("命令エラー"), messageBuffer);
  }
  SkipBlanks();
}

// Reads exactly six hex digits, without the "#", the first pair ending up highest: "75fe1b" gives
// 0x75FE1B. Text behind the sixth digit is ignored.
uint32_t ParseColor(const char* text) {
  uint32_t color = 0;
  for (int i = 0; i < 6; ++i) {
    int v = HexValue(static_cast<unsigned char>(text[i]));
    if (v < 0) {
      ScriptError(SJ("構文エラー"),
                  SJ("カラー指定が間違っています。HTMLと同じ形式（例：#75fe1b）で指定してください。"));
    }
    color = color << 4 | uint32_t(v);
  }
  return color;
}

int32_t ReadIntTerm() {
  TermDepthGuard depth;
  SkipBlanks();
  unsigned char c = ScriptByte(scriptCursor);
  if (c == '?') {
    ++scriptCursor;
    int32_t number;
    IndexList indices;
    ReadArrayRef(number, indices, 1);
    int32_t value = GetArrayElement(number, indices);
    if (DebugWindowOpen()) {
      char line[128];
      std::snprintf(line, sizeof line, SJ("配列変数?%dへアクセス：値%d"), number, value);
      DebugLogWrite(line);
    }
    return value;
  }
  if (c == '%') {
    ++scriptCursor;
    // The number is a term itself, so "%%3" reads the variable whose number is held in variable 3.
    int32_t number = ReadIntTerm();
    SkipBlanks();
    return ReadNumVariable(number);
  }
  if (IsDigit(c)) return ReadDecimal();
  // The plus is left unread for the caller, and the missing term counts as 0.
  if (c == '+') return 0;
  if (c == '-') {
    ++scriptCursor;
    // Negated as unsigned, so 2147483648 gives the lowest 32-bit value without signed overflow.
    return int32_t(0u - uint32_t(ReadDecimal()));
  }
  std::string word;
  ReadToken(word);
  int32_t found = FindNumAlias(word);
  // Also reached with an empty word, when the byte at the cursor starts no term.
  if (found < 0) ScriptError(SJ("構文エラー"), SJ("数字がくるべきところに数字がありません。"));
  int32_t value = numAliases.values[size_t(found)];
  if (DebugWindowOpen()) {
    std::string line(SJ("エイリアス"));
    line += word;
    char tail[64];
    std::snprintf(tail, sizeof tail, SJ("へアクセス：値%d"), value);
    line += tail;
    DebugLogWrite(line.c_str());
  }
  return value;
}

void ReadStringTerm(std::string& text) {
  TermDepthGuard depth;
  SkipBlanks();
  unsigned char c = ScriptByte(scriptCursor);
  if (c == '(') {
    ++scriptCursor;
    std::string file;
    ReadStringTerm(file);
    if (ScriptByte(scriptCursor) != ')') ConditionFormError();
    ++scriptCursor;
    // Both alternatives are read before one is chosen, so the cursor ends behind the second either
    // way, and an error in the unused one still stops the script.
    std::string a, b;
    ReadStringTerm(a);
    ReadStringTerm(b);
    text = FileLogList.Contains(file) ? std::move(a) : std::move(b);
    return;
  }
  if (c == '[') {
    ++scriptCursor;
    std::string label;
    ReadLabel(label);  // leaves the cursor after the blanks behind it
    if (ScriptByte(scriptCursor) != ']') ConditionFormError();
    ++scriptCursor;
    std::string a, b;
    ReadStringTerm(a);
    ReadStringTerm(b);
    text = LabelLogList.Contains(label) ? std::move(a) : std::move(b);
    return;
  }
  if (c == '$') {
    ++scriptCursor;
    int32_t number = ReadIntTerm();
    SkipBlanks();
    text.assign(ReadStrVariable(number).view());
    Cut(text);
    return;
  }
  if (c == '"') {
    ReadLiteral(text);
    return;
  }
  std::string word;
  ReadToken(word);
  int32_t found = FindStrAlias(word);
  if (found < 0) ScriptError(SJ("構文エラー"), SJ("文字列が来るべきところに文字列がありません。"));
  text.assign(strAliases.values[size_t(found)].view());
  Cut(text);
}

void ReadStringExpr(std::string& text) {
  ReadStringTerm(text);
  std::string next;
  while (ScriptByte(scriptCursor) == '+') {
    ++scriptCursor;
    ReadStringTerm(next);
    // Once the text is full, further terms are still read to move the cursor, but not added.
    if (text.size() < kMaxStringBytes) text += next;
    Cut(text);
  }
}

}  // namespace velm
