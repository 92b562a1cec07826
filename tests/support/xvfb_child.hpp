#pragma once
// Runs one test of this test binary again, in a child process inside an X server of its own
// (xvfb-run), with `variable` set to `value` so the child's body knows to do the work there.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace arrowsong {

struct XvfbChild {
  int status = 0;  // as std::system returns it
  std::string output;
};

// nullopt when xvfb-run is not installed.
inline std::optional<XvfbChild> RunTestUnderXvfb(const std::string& test,
                                                 const std::string& variable,
                                                 const std::string& value = "1",
                                                 const std::string& screen = "1024x1024x24") {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) return std::nullopt;
  const auto log = std::filesystem::temp_directory_path() /
                   ("arrowsong_xvfb_child_" + std::to_string(::getpid()) + ".log");
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  // The X11 path brings in D-Bus and GL driver libraries whose own start-up allocations the leak
  // checker would report; the drawing code is leak-checked off-screen in-process.
  const std::string command = "xvfb-run -a -s '-screen 0 " + screen +
                              "' env -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 " + variable +
                              "='" + value + "' '" + self.string() + "' --gtest_filter=" + test +
                              " > '" + log.string() + "' 2>&1";
  XvfbChild child;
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
