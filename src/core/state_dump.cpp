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
}

}  // namespace velm
