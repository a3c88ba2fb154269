#pragma once
// The program's error with a fixed message that ends an operation; the user interface shows
// those that nobody handles with the application's error display.
#include <stdexcept>
#include <string>

namespace orvanta {

class AppError : public std::runtime_error {
public:
  explicit AppError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace orvanta
