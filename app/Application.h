#pragma once
#include <QApplication>

#include <exception>

#include "platform/UserMessages.h"

namespace orvanta {

// The application object. An error that an event handler leaves unhandled is shown with the
// application's error display, and the program goes on with the next event.
class Application : public QApplication {
public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      platform::DesktopMessages().ShowException(error.what());
    }
    return false;
  }
};

} // namespace orvanta
