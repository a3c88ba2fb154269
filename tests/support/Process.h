#pragma once
// Starting and watching child processes in tests.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvanta::test {

// Environment changes for a child: a value sets the variable, nothing removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

class Process {
public:
  // Starts `argv` with the test's environment plus `env`; standard output and error go to
  // `outputFile`. Throws when the program cannot be started.
  Process(const std::vector<std::string>& argv, const EnvChanges& env, const std::filesystem::path& outputFile);
  ~Process();  // kills a child that still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running();
  void Signal(int signal);
  // The exit code, 128 + signal for a killed child, or nothing when it still runs at the deadline.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A TCP port that nothing listens on now.
std::uint16_t FreeTcpPort();

// Runs a shell command and returns what it printed on standard output.
std::string Shell(const std::string& command, int* exitCode = nullptr);

std::string ReadText(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& Path() const { return path_; }

private:
  std::filesystem::path path_;
};

} // namespace orvanta::test
