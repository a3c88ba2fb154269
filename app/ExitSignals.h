#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a call on the user-interface thread, so that a
// terminated program still runs its orderly exit (settings saved, recording finished).
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace orvanta {

class ExitSignals : public QObject {
  Q_OBJECT

public:
  explicit ExitSignals(std::function<void()> onExit, QObject* parent = nullptr);
  ~ExitSignals() override;

private:
  std::function<void()> onExit_;
  QSocketNotifier* notifier_ = nullptr;
};

} // namespace orvanta
