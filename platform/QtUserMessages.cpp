/*
 * Shows messages to the user as modal Qt message boxes and first writes each text to standard
 * error. Notices carry the application name and no icon. Errors and exceptions use the critical
 * icon, and errors have a fixed caption.
 */
#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "platform/UserMessages.h"

namespace orvanta::platform {
namespace {

class QtUserMessages final : public UserMessages {
public:
  void ShowNotice(const std::string& text) override {
    Box(QMessageBox::NoIcon, QApplication::applicationName(), text);
  }
  void ShowErrorBox(const std::string& text) override {
    Box(QMessageBox::Critical, QStringLiteral("Error!"), text);
  }
  void ShowException(const std::string& text) override {
    Box(QMessageBox::Critical, QApplication::applicationName(), text);
  }

private:
  static void Box(QMessageBox::Icon icon, const QString& caption, const std::string& text) {
    // The text is flushed to the console before the box blocks.
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    QMessageBox box(icon, caption, QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
  }
};

} // namespace

UserMessages& DesktopMessages() {
  // A function-local static, so one instance is built on the first call and shared after that.
  static QtUserMessages messages;
  return messages;
}

} // namespace orvanta::platform
