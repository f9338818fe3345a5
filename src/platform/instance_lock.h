// The single-instance lock: an advisory lock on a file named for the lock in
// $XDG_RUNTIME_DIR (else a per-user folder under the temporary directory).
#pragma once
#include <string>

namespace velm::platform {

// False when another process of this user holds the lock.
bool AcquireInstanceLock(const std::string& name);
void ReleaseInstanceLock();

}  // namespace velm::platform
