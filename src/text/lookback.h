// The lookback viewer (backlog): the stored pages of the text log, newest
// first, in the text window.
#pragma once
#include <cstdint>

namespace velm {

// 0 when there was nothing to show or a menu reset came during the
// viewing, 1 after a normal close.
int32_t LookbackView();

}  // namespace velm
