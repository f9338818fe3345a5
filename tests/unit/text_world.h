// The text state of a run's start and a reset, for in-process tests of the
// text display and the text commands.
#pragma once
#include <algorithm>
#include <iterator>

#include "text/glyph.h"
#include "text/text.h"
#include "text/text_window.h"

namespace velm::test {

inline void ResetTextWorld() {
  RubySettings = RubySettingsT{};
  ShadowOffset = ShadowOffsetT{};
  verticalText = verticalTextPending = 0;
  skipToPageEnd = clickSkipPageMode = clickPageMode = 0;
  textgosubPending = textgosubKind = textGosubAtLineEnd = 0;
  textSpeedMenuItem = 0;
  textButtonStart = 1;
  nextTextButton = kTextButtonUnset;
  std::fill(std::begin(TextColorTable), std::end(TextColorTable), 0);
  WindowEffect = WindowEffectT{};
  selectedFontFace.clear();
  TextRunDefaults();
  RestoreKinsokuDefaults();
  TextResetState();
}

}  // namespace velm::test
