#pragma once
// Runs one test of this test binary again, in a child process on an X server of its own (Xvfb),
// with `variable` set to `value` so the child's body knows to do the work there.
//
// The server picks a free display itself and says which on a pipe (-displayfd), so any number of
// these run side by side, and the child starts only once the server takes connections.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace arrowsong {

// An X server on a free display, for as long as this lives; display() is empty when it did not
// start.
class OwnXServer {
 public:
  explicit OwnXServer(const std::string& screen = "1024x1024x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    // The number comes once the server is up; a server that dies first closes the pipe.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && poll(&p, 1, 200) >= 0) {
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      char ch = 0;
      if (read(fds[0], &ch, 1) != 1 || ch == '\n') break;
      number += ch;
    }
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~OwnXServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct XvfbChild {
  int status = 0;  // as std::system returns it
  std::string output;
};

inline bool XvfbInstalled() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

// nullopt when Xvfb is not installed. A server that does not start is a failed child, saying so.
inline std::optional<XvfbChild> RunTestUnderXvfb(const std::string& test,
                                                 const std::string& variable,
                                                 const std::string& value = "1",
                                                 const std::string& screen = "1024x1024x24") {
  if (!XvfbInstalled()) return std::nullopt;
  const OwnXServer server(screen);
  XvfbChild child;
  if (server.display().empty()) {
    child.status = 1 << 8;  // exited with 1
    child.output = "Xvfb did not start";
    return child;
  }
  const auto log = std::filesystem::temp_directory_path() /
                   ("arrowsong_xvfb_child_" + std::to_string(::getpid()) + ".log");
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  // The X11 path brings in D-Bus and GL driver libraries whose own start-up allocations the leak
  // checker would report; the drawing code is leak-checked off-screen in-process.
  const std::string command = "env -u SDL_VIDEODRIVER DISPLAY=" + server.display() +
                              " ASAN_OPTIONS=detect_leaks=0 " + variable + "='" + value + "' '" +
                              self.string() + "' --gtest_filter=" + test + " > '" + log.string() +
                              "' 2>&1";
  child.status = std::system(command.c_str());
  std::ifstream in(log);
  child.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::filesystem::remove(log);
  return child;
}

// The child's run of its one test, passed: as failures of the calling test.
inline void ExpectChildPassed(const XvfbChild& child) {
  ASSERT_TRUE(WIFEXITED(child.status)) << child.output;
  EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

}  // namespace arrowsong
