/*
 * Resolves the user's documents and desktop folders through Qt's writable standard locations,
 * creating each folder if it is missing.
 */
#include <QDir>
#include <QStandardPaths>

#include "platform/KnownFolders.h"

namespace orvanta::platform {
namespace {

std::filesystem::path Located(QStandardPaths::StandardLocation location) {
  const QString path = QStandardPaths::writableLocation(location);
  QDir().mkpath(path);
  // The result of mkpath is not checked, so the path is returned even if creating it failed.
  return std::filesystem::path(path.toStdString());
}

} // namespace

std::filesystem::path DocumentsFolder() { return Located(QStandardPaths::DocumentsLocation); }
std::filesystem::path DesktopFolder() { return Located(QStandardPaths::DesktopLocation); }

} // namespace orvanta::platform
