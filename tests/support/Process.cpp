/*
 * Starts child processes and waits on them for tests, with small shell, file and folder helpers.
 * Process builds the child's environment from the current one plus the given changes. It spawns
 * the child with standard output and error appended to one file and standard input from /dev/null.
 * WaitForExit polls waitpid without blocking and caches the status once the child is reaped, so
 * later calls and Running() read the cached value. The destructor kills a child that is still
 * running and reaps it.
 */
#include "tests/support/Process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace orvanta::test {

Process::Process(const std::vector<std::string>& argv, const EnvChanges& env,
                 const std::filesystem::path& outputFile) {
  // A map makes each change replace an inherited value, and it passes the variables on sorted by
  // name. If `environ` repeats a name, its last entry wins.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env) {
    // An empty optional removes the variable.
    if (value) vars[name] = *value;
    else vars.erase(name);
  }
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : vars) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // The pointers point into envStrings and args, which must not change until posix_spawn returns.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // A mutable copy, because posix_spawn takes non-const char pointers.
  std::vector<std::string> args(argv);
  std::vector<char*> argp;
  for (auto& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Must follow the open of descriptor 1, so that standard error is duplicated from the output
  // file and both append to it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // posix_spawn does no PATH search, so argv[0] must be a path to the program.
  const int rc = posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // `rc` is an error number; any non-zero value means no child was created.
  if (rc != 0) throw std::runtime_error("cannot start " + argv.front());
}

Process::~Process() {
  if (Running()) {
    ::kill(pid_, SIGKILL);
    // After SIGKILL, waits up to 10 s to reap the child.
    WaitForExit(std::chrono::seconds(10));
  }
}

// A zero timeout makes WaitForExit probe waitpid exactly once.
bool Process::Running() { return !WaitForExit(std::chrono::milliseconds(0)).has_value(); }

void Process::Signal(int signal) { ::kill(pid_, signal); }

std::optional<int> Process::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The status is cached because a child can be reaped only once; once set, the loop is skipped
  // and the cached value is returned.
  while (!status_) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      // A child killed by a signal reports 128 plus the signal number; SIGKILL (9) gives 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      break;
    }
    // The deadline is checked after each probe, and probes repeat every 20 ms.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

std::uint16_t FreeTcpPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The zeroed port field is port 0, so the kernel picks a free port; getsockname reads back the
  // port it chose.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // The socket is closed before returning, so the port is unbound when the caller gets it.
  return ntohs(address.sin_port);
}

std::string Shell(const std::string& command, int* exitCode) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  // -1 when the command did not exit normally.
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file byte for byte; the result is empty when the file cannot be opened.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-test.XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing if removal fails.
  std::filesystem::remove_all(path_, ec);
}

} // namespace orvanta::test
