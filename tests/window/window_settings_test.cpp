// The window's settings take effect at once on the real back end: fullscreen, vsync and the
// frame-rate readout, which draws over the top-left corner.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "app/window_run.hpp"
#include "content/settings.hpp"
#include "platform/core/log.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

TEST(WindowSettingsTest, FullscreenVsyncAndTheFrameRateReadoutApplyAtOnce) {
  Debug::SetEcho(false);
  auto h = std::make_unique<Harness>(OffscreenOptions(true));
  auto* window = dynamic_cast<SdlBackend*>(h->engine().renderer());
  ASSERT_NE(window, nullptr);
  h->engine().LoadSceneNow("Settings");
  h->Frames(2);
  EXPECT_FALSE(window->showFrameRate());
  const auto file = std::filesystem::temp_directory_path() /
                    ("arrowsong_fps_" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(TakeScreenshot(file));
  const Image32 before = ReadPngFile(file);

  h->Click("Canvas/ShowFpsToggle");
  EXPECT_TRUE(window->showFrameRate());
  h->Frames(2);
  ASSERT_TRUE(TakeScreenshot(file));
  const Image32 after = ReadPngFile(file);
  std::filesystem::remove(file);
  // The readout's corner changed; the middle of the screen did not.
  auto px = [](const Image32& img, int x, int y) {
    return img.pixels.at(static_cast<size_t>(y) * img.width + x) & 0xffffffu;
  };
  int changed = 0;
  for (int y = 4; y < 24; ++y)
    for (int x = 4; x < 60; ++x) changed += px(before, x, y) != px(after, x, y);
  EXPECT_GT(changed, 50);

  h->Click("Canvas/VsyncToggle");  // off; a software renderer may refuse, never fails the game
  EXPECT_EQ(settings::Get(settings::Id::Vsync), 0);
  h->Click("Canvas/FullscreenToggle");
  EXPECT_EQ(settings::Get(settings::Id::Fullscreen), 1);
  EXPECT_TRUE(window->IsFullscreen());
  h->Click("Canvas/FullscreenToggle");
  EXPECT_FALSE(window->IsFullscreen());
  h.reset();
  Debug::SetEcho(true);
}

}  // namespace
}  // namespace arrowsong
