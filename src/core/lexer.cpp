#include "core/lexer.h"

#include <cstdio>

#include "core/engine.h"
#include "core/script.h"
#include "core/script_error.h"
#include "core/sjis_text.h"

namespace velm {

void SkipBlanks() {
  while (ScriptByte(scriptCursor) == ' ' || ScriptByte(scriptCursor) == '\t') ++scriptCursor;
}

void ReadToken(std::string& word) {
  word.clear();
  SkipBlanks();
  if (scriptCursor < 0 || scriptCursor > scriptLength) return;
  const char* b = scriptBuffer.c_str();
  int32_t at = scriptCursor;  // the buffer ends in a NUL, which ends the word
  for (;;) {
    unsigned char c = static_cast<unsigned char>(b[at]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    bool letter = (c >= 'a' && c <= 'z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && !word.empty())) break;
    word.push_back(char(c));
    ++at;
    if (word.size() == 255) {
      scriptCursor = at;
      std::snprintf(messageBuffer, kMessageBufferSize, SJ("長すぎるトークンです:%s"), word.c_str());
      ScriptError(SJ("命令エラー"), messageBuffer);
    }
  }
  scriptCursor = at;
  SkipBlanks();
}

void ReadStringExpr(std::string& text) {
  // TODO: string terms (literals, $ variables, aliases, file and label
  // conditions) joined by "+". Until they exist a string argument stops the
  // program instead of being misread.
  text.clear();
  ScriptError("velm", "string expressions are not supported yet");
}

}  // namespace velm
