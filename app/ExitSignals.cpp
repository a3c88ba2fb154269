/*
 * Routes SIGTERM, SIGINT and SIGHUP through a self-pipe: the handler writes one byte, a socket
 * notifier on the read end wakes the event loop, and its slot drains the pipe and then runs the
 * exit callback on the user-interface thread. The pipe is file-level state, so only one instance
 * can work at a time.
 */
#include "app/ExitSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace orvanta {
namespace {

int selfPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Runs in signal context: only async-signal-safe calls.
void OnSignal(int) {
  // Saved and restored so the interrupted code sees its own errno.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(selfPipe[1], &byte, 1);
  errno = saved;
}

} // namespace

ExitSignals::ExitSignals(std::function<void()> onExit, QObject* parent)
    : QObject(parent), onExit_(std::move(onExit)) {
  // If the pipe cannot be made, no handler is installed and the signals keep their default action.
  if (::pipe2(selfPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(selfPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    while (::read(selfPipe[0], buffer, sizeof buffer) > 0) {
    }
    if (onExit_) onExit_();
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

ExitSignals::~ExitSignals() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
  delete notifier_;
  ::close(selfPipe[0]);
  ::close(selfPipe[1]);
  selfPipe[0] = selfPipe[1] = -1;
}

} // namespace orvanta
