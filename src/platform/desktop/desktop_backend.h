#pragma once
#include <memory>
#include <string>

#include "platform/backend.h"

namespace velm::platform {

struct DesktopOptions {
  std::string eventsPath;  // empty: no event script
};

// Null (with a reason) when SDL cannot start or the event script cannot be read.
std::unique_ptr<Backend> CreateDesktopBackend(const DesktopOptions& options, std::string& error);

}  // namespace velm::platform
