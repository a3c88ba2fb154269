#pragma once
// How the program shows messages to the user. The engine reports through this interface;
// the user interface implements it with message boxes.
#include <string>

namespace orvanta::platform {

class UserMessages {
public:
  virtual ~UserMessages() = default;
  // The application's plain notice: the text and an OK button.
  virtual void ShowNotice(const std::string& text) = 0;
  // A modal box with the caption "Error!".
  virtual void ShowErrorBox(const std::string& text) = 0;
  // The application's standard display of an error that nobody handled.
  virtual void ShowException(const std::string& text) = 0;
};

// Message boxes on the desktop; every message is also written to standard error.
UserMessages& DesktopMessages();

} // namespace orvanta::platform
