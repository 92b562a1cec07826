// The player is told, once, on the screen itself, that their progress is not being saved: frames
// drawn by the software renderer show the strip while the notice lasts and never again in the run,
// and a store that takes writes never shows it.

#include "app/store_notice.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "../support/harnesses.hpp"
#include "../support/test_folder.hpp"
#include "app/window_run.hpp"
#include "platform/core/object.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

namespace fs = std::filesystem;

class StoreNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::FreshTestFolder("arrowsong_notice");
    shotFile = dir / "frame.png";
  }
  void TearDown() override {
    h.reset();
    ResetSharedState(false);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void Start(const fs::path& dataDir) {
    ResetSharedState();
    HarnessOptions o = OffscreenOptions(true);
    o.dataDir = dataDir;
    h = std::make_unique<Harness>(std::move(o));
    BuildStoreNotice();
    h->engine().LoadSceneNow("Main");
  }
  GameObject* Strip() { return GameObject::Find(std::string(kStoreNoticeObject) + "/Strip"); }
  // Whether the frame's top left corner shows the strip's red.
  bool CornerIsRed() {
    EXPECT_TRUE(TakeScreenshot(shotFile));
    const Image32 shot = ReadPngFile(shotFile);
    const uint32_t p = shot.pixels.at(static_cast<size_t>(4) * shot.width + 4);
    const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    return std::abs(r - 0x8a) < 12 && std::abs(g - 0x1c) < 12 && std::abs(b - 0x1c) < 12;
  }

  fs::path dir, shotFile;
  std::unique_ptr<Harness> h;
};

TEST_F(StoreNoticeTest, AStoreThatCannotBeWrittenIsSaidOnceOnScreen) {
  // A directory where the store file should be: it cannot be opened, by root or anyone.
  fs::create_directories(dir / "data" / "progress.db");
  Start(dir / "data");
  h->Frames(2);
  ASSERT_NE(Strip(), nullptr) << "the notice is not showing";
  EXPECT_EQ(Strip()->transform.Find("Text")->gameObject()->GetComponent<Text>()->text,
            kStoreNoticeText);
  EXPECT_TRUE(CornerIsRed());
  h->Seconds(kStoreNoticeSeconds + 0.5);
  EXPECT_EQ(Strip(), nullptr) << "still showing after its time";
  EXPECT_FALSE(CornerIsRed());
  // Once per run: another screen, more failed writes, and it stays away.
  h->engine().LoadSceneNow("GameModes");
  Prefs::SetInt("coins", 5);
  h->Seconds(1);
  EXPECT_EQ(Strip(), nullptr);
  EXPECT_NE(GameObject::Find(kStoreNoticeObject), nullptr) << "the notice went with the scene";
  EXPECT_FALSE(CornerIsRed());
}

TEST_F(StoreNoticeTest, AStoreThatTakesWritesNeverShowsIt) {
  Start(dir / "data");
  Prefs::SetInt("coins", 5);
  h->Seconds(1);
  EXPECT_TRUE(Prefs::WriteProblem().empty()) << Prefs::WriteProblem();
  EXPECT_EQ(Strip(), nullptr);
  EXPECT_FALSE(CornerIsRed());
}

}  // namespace
}  // namespace arrowsong
