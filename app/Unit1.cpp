#include "app/Unit1.h"

#include <QApplication>
#include <QCloseEvent>

#include "app/Startup.h"
#include "capture/Usbcamera.h"
#include "platform/UserMessages.h"
#include "settings/IniFile.h"
#include "settings/Option.h"

namespace orvanta {

namespace {
constexpr int kClientWidth = 611;
constexpr int kClientHeight = 385;
} // namespace

bool ReadsAsTrue(const std::string& text, bool fallback) {
  const QString t = QString::fromStdString(text).trimmed();
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  if (const auto number = ParseIniInteger(text)) return *number != 0;
  return fallback;
}

TForm1::TForm1(const std::string& userFolder, QWidget* parent) : QWidget(parent) {
  SetWindowTitle();
  FormCreate(userFolder);
}

TForm1::~TForm1() { Shutdown(); }

void TForm1::SetWindowTitle() {
  const QString title = QString::fromStdString(TheOption->Title);
  QApplication::setApplicationName(title);
  setWindowTitle(title + QStringLiteral("(v1.2)"));
}

void TForm1::FormCreate(const std::string& userFolder) {
  VideoPanel_ = new VideoPanel(this);
  VideoPanel_->setGeometry(14, 20, 251, 218);
  TheOption->Camera = std::make_unique<UsbCamera>(&bridge_, VideoPanel_, userFolder, DesktopVideoFolder());
  connect(&bridge_, &SessionBridge::recordingFailed, this, [](const QString& text) {
    if (TheOption && TheOption->Camera) TheOption->Camera->Stop();  // keeps the file written so far
    platform::DesktopMessages().ShowNotice(text.toStdString());
  });
  if (ReadsAsTrue(TheOption->TopWindow, false)) setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setFixedSize(kClientWidth, kClientHeight);
}

void TForm1::RequestExit() {
  ExitRequested = true;
  Shutdown();
  hide();
  QApplication::quit();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!ExitRequested) {
    hide();
    event->ignore();
    return;
  }
  Shutdown();
  event->accept();
  QApplication::quit();
}

void TForm1::Shutdown() {
  if (shutDown_ || TheOption == nullptr) return;
  shutDown_ = true;
  if (TheOption->Camera && !TheOption->Camera->IsClosed()) TheOption->Camera->Close();
  delete TheOption;  // saves "Corvix.ini", "config.bin" and, through the session, "0.bin"
  TheOption = nullptr;
  if (InstanceMutex) InstanceMutex->Release();
}

} // namespace orvanta
