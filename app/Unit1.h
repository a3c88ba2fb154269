#pragma once
// The main window. Closing it only hides it; the program ends through RequestExit (the exit
// command, the end of the desktop session, or a termination signal).
#include <QWidget>

#include <memory>
#include <string>

#include "app/SessionBridge.h"
#include "app/VideoPanel.h"

namespace orvanta {

class TForm1 : public QWidget {
  Q_OBJECT

public:
  explicit TForm1(const std::string& userFolder, QWidget* parent = nullptr);
  ~TForm1() override;

  // Sets ExitRequested and closes the window for good: settings are saved, the session ends.
  void RequestExit();
  void SetWindowTitle();

  bool ExitRequested = false;
  VideoPanel* videoPanel() const { return VideoPanel_; }
  SessionBridge& sessionBridge() { return bridge_; }

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate(const std::string& userFolder);
  // The orderly shut-down; runs once.
  void Shutdown();

  bool shutDown_ = false;
  SessionBridge bridge_;
  VideoPanel* VideoPanel_ = nullptr;  // the preview area
};

// Reads an ini boolean text: "True"/"False" in any case, or a number (non-zero is true).
// Any other text gives `fallback`.
bool ReadsAsTrue(const std::string& text, bool fallback);

} // namespace orvanta
