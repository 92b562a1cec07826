// The banner on the menu screens: shown on the title, mode select, story and free-play screens,
// from the very first title screen on, and hidden while a song plays.

#include <gtest/gtest.h>

#include "menu_fixture.hpp"
#include "scenes/gameplay_scene.hpp"

namespace arrowsong {
namespace {

class BannerScreensTest : public MenuRun {
 protected:
  bool BannerShown() const { return AdNetwork::Get().Overlay().bannerShown; }
  void WaitForBanner(bool shown, const std::string& where) {
    EXPECT_TRUE(h->RunUntil([&] { return BannerShown() == shown; }, 3))
        << where << ": banner " << (shown ? "not shown" : "still shown");
  }
};

TEST_F(BannerScreensTest, EveryMenuScreenShowsItAndASongHidesIt) {
  adSettings.initDelay = 1.5;
  Boot({{keys::kGdprSet, "1"}});
  WaitForBanner(true, "title");
  for (const char* scene : {kGameModesScene, kStoryModeScene, kFreePlayModeScene}) {
    Open(scene);
    WaitForBanner(true, scene);
  }
  Open(kGameplaySceneName);
  WaitForBanner(false, "song");
  h->Seconds(2);
  EXPECT_FALSE(BannerShown()) << "the song keeps it hidden";
  Open(kMainScene);
  WaitForBanner(true, "title again");
}

}  // namespace
}  // namespace arrowsong
