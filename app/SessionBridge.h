#pragma once
// The user interface's side of the capture session: shows its messages, puts its pictures on
// the clipboard and hands its finished files to the window, always on the user-interface thread.
#include <QObject>
#include <QString>

#include "capture/SessionOwner.h"

namespace orvanta {

class SessionBridge : public QObject, public SessionOwner {
  Q_OBJECT

public:
  explicit SessionBridge(QObject* parent = nullptr);

  void ShowErrorBox(const std::string& text) override;
  void ShowNotice(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void FileCompleted(CompletedKind kind, const std::string& path) override;
  void CopyToClipboard(FrameImage image) override;
  void RecordingFailed(const std::string& text) override;

signals:
  // A running recording could not go on; user-interface thread. The window shows the text and
  // stops the session.
  void recordingFailed(const QString& text);
  // A finished recording (kind 0) or saved snapshot (kind 1); user-interface thread.
  void fileCompleted(int kind, const QString& path);
};

} // namespace orvanta
