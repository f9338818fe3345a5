/*
 * Appends a readable snapshot of the engine's global state to the caller's string, keeping what is
 * already there. Screen size and script counters come first, then the variables in number order,
 * numbers before strings.
 */
#include "core/state_dump.h"

#include <cstdio>

#include "core/engine.h"
#include "core/script.h"
#include "core/variables.h"
#include "platform/sjis.h"

namespace velm {

namespace {

void Line(std::string& out, const char* name, long long value) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s=%lld\n", name, value);
  out += buf;
}

}  // namespace

void WriteStateDump(std::string& out) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "screen=%dx%d\n", ScreenSize.width, ScreenSize.height);
  out += buf;
  Line(out, "firstGlobalVariable", firstGlobalVariable);
  Line(out, "scriptLength", scriptLength);
  Line(out, "scriptFromTextFiles", scriptFromTextFiles);
  Line(out, "scriptCursor", scriptCursor);
  Line(out, "labelCount", labelCount);
  Line(out, "cdFadeDisabled", cdFadeDisabled);
  Line(out, "debugMode", debugMode);
  // Variables that hold something, numeric first.
  for (int32_t i = 0; i < kVariableCount; ++i) {
    if (NumVariables[i] == 0) continue;
    // The doubled percent prints one: variable 5 holding 7 gives %5=7.
    std::snprintf(buf, sizeof buf, "%%%d=%d\n", i, NumVariables[i]);
    out += buf;
  }
  for (int32_t i = 0; i < kVariableCount; ++i) {
    // A never-assigned holder also has length 0, so it is skipped like an empty one.
    if (StrVariables[i].length() == 0) continue;
    std::snprintf(buf, sizeof buf, "$%d=\"", i);
    out += buf;
    // Added directly, since the text may not fit in buf.
    out += platform::SjisToUtf8(StrVariables[i].view());
    out += "\"\n";
  }
}

}  // namespace velm
