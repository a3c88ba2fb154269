#pragma once
// How the engine's threads hand a message to the user without waiting for the user interface.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvanta {

// Implemented by the user interface. Called from any thread, also the streaming thread with the
// session's lock held: it must return at once (queue the message to the user-interface thread).
class MessageSink {
public:
  virtual ~MessageSink() = default;
  virtual void ShowMessage(const std::string& text) = 0;
};

// Passes a message on at most once per interval, so a failure that repeats every frame reaches
// the user every few seconds, not 25 times a second. Lock-free; callable from any thread.
class ThrottledMessages {
public:
  explicit ThrottledMessages(MessageSink* sink,
                             std::chrono::milliseconds interval = std::chrono::seconds(5))
      : sink_(sink), interval_(interval) {}

  // True when the message was passed on.
  bool Show(std::string_view text) {
    if (sink_ == nullptr) return false;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch()).count();
    std::int64_t last = lastShown_.load(std::memory_order_relaxed);
    if (last != kNever && now - last < interval_.count()) return false;
    if (!lastShown_.compare_exchange_strong(last, now, std::memory_order_relaxed)) return false;
    sink_->ShowMessage(std::string(text));
    return true;
  }

private:
  static constexpr std::int64_t kNever = INT64_MIN;
  MessageSink* sink_;
  std::chrono::milliseconds interval_;
  std::atomic<std::int64_t> lastShown_{kNever};
};

} // namespace orvanta
