// The label walk written as plainly as possible, to check the fast one.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velm::test {

struct WalkResult {
  std::vector<std::pair<std::string, int32_t>> labels;  // name, offset
  bool fatal = false;
  bool operator==(const WalkResult&) const = default;
};

// Over the loaded scriptBuffer; a fatal error (thrown ProcessExit by the
// test backend) ends it with `fatal`.
WalkResult ReferenceLabelWalk();
// BuildLabelTable's result in the same form.
WalkResult BuildLabelTableResult();

}  // namespace velm::test
