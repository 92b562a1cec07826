// The windowed run as a player starts it: a real X display (Xvfb), a window, frames, a clean exit.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <SDL2/SDL.h>

#include <nlohmann/json.hpp>

#include "app/window_run.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/sprite.hpp"

namespace arrowsong {
namespace {

// Checks the windowed run both with and without a display. The first test plays two roles: the
// parent starts its own binary again under xvfb-run with this variable set, and the child sees the
// variable, opens the window and saves a screenshot. The parent then judges the child by its exit
// status and the picture. The second test runs in this process with the display taken away and
// expects a short error.
constexpr const char* kChildVariable = "ARROWSONG_WINDOW_CHILD";

void InstallSquareScene() {
  SceneManager::Register("Square", [](Scene&) {
    auto* cam = GameObject::Create("Main Camera")->AddComponent<Camera>();
    cam->orthographicSize = 480;
    cam->backgroundColor = Color::Rgb(0x000080);
    auto* s = GameObject::Create("Square")->AddComponent<SpriteRenderer>();
    s->sprite = std::make_shared<SpriteAsset>("square", 100, 100, 1.0f, [] {
      Image32 img;
      img.width = img.height = 100;
      // Opaque orange as alpha, red, green, blue; the parent masks off the alpha and looks for
      // 0xff8000.
      img.pixels.assign(100 * 100, 0xffff8000u);
      return img;
    });
  });
}

// The child half runs inside xvfb-run: it opens the window and reports through its exit status.
TEST(WindowRun, OpensAWindowOnADisplayDrawsAndExitsCleanly) {
  // The variable's value is also the path of the screenshot. Returning here keeps the child from
  // launching a child of its own.
  if (const char* shot = std::getenv(kChildVariable)) {
    WindowRunOptions o;
    o.install = InstallSquareScene;
    o.run.startScene = "Square";
    o.run.dataDir = std::filesystem::temp_directory_path() /
                    ("arrowsong_xvfb_data_" + std::to_string(::getpid()));
    o.screenshot = shot;
    o.screenshotAt = 1.5;
    o.sound = false;
    EXPECT_EQ(RunWindowed(o), 0);
    return;
  }
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run is not installed";
  const auto dir =
      std::filesystem::temp_directory_path() / ("arrowsong_xvfb_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto shot = dir / "window.png";
  // The link is resolved here because /proc/self inside the launched shell would name another
  // process.
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  // The X11 path brings in D-Bus and GL driver libraries whose own start-up allocations the leak
  // checker reports once they are unloaded; our drawing code is leak-checked off-screen in-process.
  const std::string command =
      "xvfb-run -a -s '-screen 0 1024x1024x24' env -u SDL_VIDEODRIVER "
      "ASAN_OPTIONS=detect_leaks=0 " +
      std::string(kChildVariable) + "='" + shot.string() + "' '" + self.string() +
      "' --gtest_filter=WindowRun.OpensAWindowOnADisplayDrawsAndExitsCleanly > '" +
      (dir / "log.txt").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream log(dir / "log.txt");
  const std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // The exit code means something only if the process ended normally, so this is checked before
  // WEXITSTATUS. The child's log goes with each failure.
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  ASSERT_TRUE(std::filesystem::exists(shot)) << output;
  const Image32 img = ReadPngFile(shot);
  ASSERT_EQ(img.width, 540);
  ASSERT_EQ(img.height, 960);
  auto rgb = [&](int x, int y) {
    return img.pixels.at(static_cast<size_t>(y) * img.width + x) & 0xffffffu;
  };
  EXPECT_EQ(rgb(270, 480), 0xff8000u) << "the square in the middle";
  EXPECT_EQ(rgb(20, 20), 0x000080u) << "the camera's background";
  std::filesystem::remove_all(dir);
}

// Closing the window is an end of its own: the run stops at once, exits 0 and writes its report.
// SDL_QUIT is what SDL makes of the window's close button.
TEST(WindowRun, ClosingTheWindowEndsTheRunWithTheReport) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  const auto dir =
      std::filesystem::temp_directory_path() / ("arrowsong_close_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  WindowRunOptions o;
  o.install = InstallSquareScene;
  o.run.startScene = "Square";
  o.run.dataDir = dir / "data";
  o.run.report = dir / "r.json";
  o.window.software = true;
  o.sound = false;
  std::atomic<bool> ended{false};
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Until the run has its window (a push before that is dropped) and has seen it.
    while (!ended) {
      SDL_PushEvent(&quit);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const int status = RunWindowed(o);
  ended = true;
  closer.join();
  EXPECT_EQ(status, 0);
  std::ifstream in(o.run.report);
  const nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r["end"], "quit");
  EXPECT_GT(r["frames"].get<long>(), 0);
  EXPECT_EQ(r["loop"]["framesPaced"], r["frames"]) << r.dump();
  std::filesystem::remove_all(dir);
}

TEST(WindowRun, WithoutADisplaySaysSoInOneLineAndFails) {
  const char* display = std::getenv("DISPLAY");
  // Copied because the pointer from getenv may not survive the changes to the environment below.
  const std::string savedDisplay = display ? display : "";
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const std::string savedDriver = driver ? driver : "";
  unsetenv("DISPLAY");
  setenv("SDL_VIDEODRIVER", "x11", 1);
  WindowRunOptions o;
  o.install = [] {};
  o.run.dataDir = std::filesystem::temp_directory_path() / "arrowsong_nodisplay_data";
  testing::internal::CaptureStderr();
  const int status = RunWindowed(o);
  const std::string err = testing::internal::GetCapturedStderr();
  // Restored before the checks so later tests see the old environment. DISPLAY was only removed,
  // but the driver was set, so it must be unset if it did not exist before.
  if (display) setenv("DISPLAY", savedDisplay.c_str(), 1);
  if (driver)
    setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
  else
    unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("--headless"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
}  // namespace arrowsong
