#include "text/lookback.h"

#include "platform/platform.h"

namespace velm {

// TODO: the viewer's own loop over the text log's pages with the arrows or
// sprites, the wheel and keys, and the screen put back on close. Until then
// nothing is shown (0), and a headless run reports the call.
int32_t LookbackView() {
  platform::Observe("lookback", "view");
  return 0;
}

}  // namespace velm
