/*
 * Carries the capture session's calls over to the user interface. ShowErrorBox and ShowNotice show
 * their text on the calling thread. The other four post a lambda with a queued connection, so it
 * runs later on the thread that owns this object; from there the window receives fileCompleted and
 * recordingFailed.
 */
#include "app/SessionBridge.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include "platform/UserMessages.h"

namespace orvanta {

SessionBridge::SessionBridge(QObject* parent) : QObject(parent) {}

void SessionBridge::ShowErrorBox(const std::string& text) { platform::DesktopMessages().ShowErrorBox(text); }

void SessionBridge::ShowNotice(const std::string& text) { platform::DesktopMessages().ShowNotice(text); }

void SessionBridge::ShowMessage(const std::string& text) {
  QMetaObject::invokeMethod(this, [text] { platform::DesktopMessages().ShowNotice(text); }, Qt::QueuedConnection);
}

void SessionBridge::FileCompleted(CompletedKind kind, const std::string& path) {
  const QString qpath = QString::fromStdString(path);
  QMetaObject::invokeMethod(this, [this, kind, qpath] { emit fileCompleted(static_cast<int>(kind), qpath); },
                            Qt::QueuedConnection);
}

void SessionBridge::CopyToClipboard(FrameImage image) {
  // Shared ownership lets the posted lambda be copied without copying the pixels.
  auto shared = std::make_shared<FrameImage>(std::move(image));
  QMetaObject::invokeMethod(this, [shared] {
    // The QImage only wraps the buffer; mirrored makes the copy that is handed to the clipboard.
    const QImage picture(shared->pixels.data(), shared->width, shared->height, shared->stride, QImage::Format_BGR888);
    QGuiApplication::clipboard()->setImage(picture.mirrored(false, true));  // the bottom row comes first
  }, Qt::QueuedConnection);
}

void SessionBridge::RecordingFailed(const std::string& text) {
  const QString qtext = QString::fromStdString(text);
  QMetaObject::invokeMethod(this, [this, qtext] { emit recordingFailed(qtext); }, Qt::QueuedConnection);
}

} // namespace orvanta
