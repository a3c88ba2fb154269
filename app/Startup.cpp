/*
 * Starts the program: makes the user folder, opens the settings store on Corvix.ini inside it,
 * takes the single-instance lock and runs the main window until the application quits. A folder
 * failure or an exception from the window shows a message and returns 1; the settings store and
 * the lock are dropped first once they exist.
 */
#include "app/Startup.h"

#include <QApplication>
#include <QSessionManager>

#include <filesystem>
#include <system_error>

#include "app/ExitSignals.h"
#include "app/Unit1.h"
#include "platform/KnownFolders.h"
#include "platform/UserMessages.h"
#include "settings/AppError.h"
#include "settings/Option.h"

namespace orvanta {

std::unique_ptr<platform::InstanceLock> InstanceMutex;

std::string UserFolder() { return (platform::DocumentsFolder() / "OrvantaScreen Files").string() + "/"; }

std::string DesktopVideoFolder() { return (platform::DesktopFolder() / "Orvanta屏幕录像").string() + "/"; }

void CreateUserFolder() {
  const std::filesystem::path folder = UserFolder();
  std::error_code ec;
  // A missing or unreadable folder is created. If that fails, including when a plain file already
  // has the name, start-up ends with AppError.
  if (!std::filesystem::is_directory(folder, ec) && !std::filesystem::create_directory(folder, ec)) {
    throw AppError("Cannot create User folder directory.");
  }
}

int RunProgram(QApplication& app) {
  platform::UserMessages& messages = platform::DesktopMessages();
  app.setApplicationName(QString::fromUtf8(kApplicationTitle.data(), kApplicationTitle.size()));
  try {
    CreateUserFolder();
  } catch (const AppError& error) {
    messages.ShowException(error.what());
    return 1;
  }

  const std::string userFolder = UserFolder();
  TheOption = new Option(userFolder + "Corvix.ini");

  InstanceMutex = std::make_unique<platform::InstanceLock>(std::string(kInstanceName), userFolder);
  // A second start finds the lock taken and exits with code 0.
  if (!InstanceMutex->TryAcquire()) {
    messages.ShowNotice("程序已启动.");
    delete TheOption;  // writes the settings back as they were just read
    TheOption = nullptr;
    InstanceMutex.reset();
    return 0;
  }

  // The main window is closed for good only through its own exit path, never by Qt.
  app.setQuitOnLastWindowClosed(false);
  try {
    TForm1 form(userFolder);
    ExitSignals exitSignals([&form] { form.RequestExit(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&form](QSessionManager&) { form.RequestExit(); });
    form.show();
    // exec returns once the window's exit path calls QApplication::quit. Leaving the block
    // destroys the form, whose Shutdown call then does nothing.
    app.exec();
  } catch (const std::exception& error) {
    messages.ShowException(error.what());
    delete TheOption;
    TheOption = nullptr;
    InstanceMutex.reset();
    return 1;
  }
  return 0;
}

} // namespace orvanta
