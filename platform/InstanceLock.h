#pragma once
// A named, per-user lock that keeps the program to one instance. The kernel frees it when
// the holder ends in any way, killed included, so a stale lock never blocks a new start.
#include <filesystem>
#include <string>

namespace orvanta::platform {

class InstanceLock {
public:
  // The lock file "<name>.lock" in $XDG_RUNTIME_DIR, or in `fallbackFolder` when that is unset.
  InstanceLock(const std::string& name, const std::filesystem::path& fallbackFolder);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this process now holds the lock (or held it already); false when another does.
  bool TryAcquire();
  // Closes the lock; another start may then take it.
  void Release();

private:
  std::filesystem::path path_;
  int fd_ = -1;
};

} // namespace orvanta::platform
