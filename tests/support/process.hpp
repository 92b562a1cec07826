#pragma once
// The built game as a real process, for tests of what only a process shows: exit codes, signals,
// two copies on one data directory. Every wait has a deadline, so a hang fails the test.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace arrowsong::testing {

class GameProcess {
 public:
  // Starts ARROWSONG_BINARY with `args`, stdout and stderr into `output`.
  // `inChild` runs in the new process just before the game starts (limits, another user).
  GameProcess(const std::vector<std::string>& args, const std::filesystem::path& output,
              const std::vector<std::string>& env = {},
              const std::function<void()>& inChild = nullptr)
      : output_(output) {
    pid_ = fork();
    if (pid_ == 0) {
      if (inChild) inChild();
      const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv;
      static std::string binary = ARROWSONG_BINARY;
      argv.push_back(binary.data());
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
  }
  ~GameProcess() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  void Signal(int signal) const { kill(pid_, signal); }

  // The exit code, 128 + N for death by signal N, or -1 when it had not ended by the deadline
  // (it is killed then).
  int Wait(double timeoutSeconds = 60) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        done_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  std::string Output() const {
    std::ifstream in(output_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
  std::filesystem::path output_;
};

// Runs the game to its end (or a 60 s deadline) and gives its exit code.
inline int RunGame(const std::vector<std::string>& args, const std::filesystem::path& output,
                   std::string* printed = nullptr, const std::function<void()>& inChild = nullptr) {
  GameProcess p(args, output, {}, inChild);
  const int code = p.Wait();
  if (printed) *printed = p.Output();
  return code;
}

inline constexpr uid_t kNobody = 65534;

// For a test of permissions: run as the unprivileged "nobody" when the tests run as root, for whom
// no permission bit holds.
inline void DropRootInChild() {
  if (::geteuid() != 0) return;
  if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
}

// Why DropRootInChild cannot run the game with `workDir` as its working folder here, or empty
// when it can (always, when the tests do not run as root). "nobody" must be able to become itself,
// reach the binary and write in `workDir`; a checkout under a private folder (root's home, a 0700
// directory) puts the binary out of its reach.
inline std::string WhyNobodyCannotRunTheGame(const std::filesystem::path& workDir) {
  if (::geteuid() != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
    if (access(ARROWSONG_BINARY, X_OK) != 0) _exit(2);
    if (access(workDir.c_str(), W_OK | X_OK) != 0) _exit(3);
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return "cannot start a process as nobody";
  switch (WEXITSTATUS(status)) {
    case 0: return "";
    case 1: return "the tests run as root but cannot become nobody (no setuid here)";
    case 2:
      return std::string("the user nobody cannot reach the game at ") + ARROWSONG_BINARY +
             " (a checkout under a folder only its owner may enter)";
    default: return "the user nobody cannot write in " + workDir.string();
  }
}

}  // namespace arrowsong::testing
