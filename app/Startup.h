#pragma once
// Program start-up: the user folder, the settings store, the single instance and the main window.
#include <memory>
#include <string>

#include "platform/InstanceLock.h"

class QApplication;

namespace orvanta {

inline constexpr std::string_view kInstanceName = "Corvix";
inline constexpr std::string_view kApplicationTitle = "Orvanta屏幕录像";

// The program's folder in the user's Documents folder, ending with "/". Not created here.
std::string UserFolder();
// The default video folder on the desktop, ending with "/". Not created here.
std::string DesktopVideoFolder();
// Creates the user folder when missing; throws AppError("Cannot create User folder directory.").
void CreateUserFolder();

// The single-instance lock, held from start-up until the main window closes for good.
extern std::unique_ptr<platform::InstanceLock> InstanceMutex;

// Runs the program on `app` and returns the process's exit code.
int RunProgram(QApplication& app);

} // namespace orvanta
