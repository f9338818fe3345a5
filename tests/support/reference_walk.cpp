/*
 * Gathers the labels of the loaded script, each with the offset behind it, once by a plain byte
 * scan and once through BuildLabelTable, in one form that tests can compare. Either way a thrown
 * ProcessExit becomes `fatal`, and the labels found so far stay in the result.
 */
#include "reference_walk.h"

#include <set>

#include "core/lexer.h"
#include "core/script.h"
#include "core/strbuf.h"
#include "../unit/test_backend.h"

namespace velm::test {

WalkResult ReferenceLabelWalk() {
  WalkResult out;
  size_t i = 0;
  std::string name;
  std::set<std::string> seen;
  try {
    for (;;) {
      char c = scriptBuffer[i];
      if (c == '\t' || c == '\n' || c == ' ') {
        ++i;
        continue;
      }
      if (c == '\0') break;
      if (c == '*') {
        // ReadLabel and SkipBlanks work on the shared scriptCursor, so the scan hands its position
        // over here and takes it back below.
        scriptCursor = int32_t(i);
        ReadLabel(name);
        AsciiToLower(name);
        // Names are lowered first, so *Start and *start are duplicates and end the walk.
        if (!seen.insert(name).second) throw ProcessExit{1};
        if (out.labels.size() >= 10000) throw ProcessExit{1};
        SkipBlanks();
        // With one line end skipped, the offset is the start of the next line; code on the label's
        // own line keeps its place.
        if (ScriptByte(scriptCursor) == '\n') ++scriptCursor;
        out.labels.emplace_back(name, scriptCursor);
        i = size_t(scriptCursor);
        continue;
      }
      while (scriptBuffer[i] != '\n' && scriptBuffer[i] != '\0') ++i;
    }
  } catch (const ProcessExit&) {
    out.fatal = true;
  }
  return out;
}

WalkResult BuildLabelTableResult() {
  WalkResult out;
  try {
    BuildLabelTable();
  } catch (const ProcessExit&) {
    out.fatal = true;
  }
  for (auto& e : LabelTable.entries) out.labels.emplace_back(std::string(e.name.view()), e.offset);
  return out;
}

}  // namespace velm::test
