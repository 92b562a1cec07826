#pragma once
// The gameplay scene with the ad hub running beside it (as it does after the consent scene), and
// ways to end a song with a chosen result and reward.

#include <memory>
#include <string>
#include <vector>

#include "../gameplay/gameplay_fixture.hpp"
#include "app/song_report.hpp"
#include "platform/core/random.hpp"
#include "platform/core/ui.hpp"
#include "screens/ui_manager.hpp"
#include "services/advertisements.hpp"
#include "standins/ad_network.hpp"
#include "standins/rate_prompt.hpp"

namespace arrowsong::testing {

class ScreensTest : public GameplayTest {
 protected:
  static constexpr double kAdLength = 1.0;
  static constexpr const char* kRewardedUnit = "rewarded";
  static constexpr const char* kInterstitialUnit = "inter";

  void SetUp() override {
    GameplayTest::SetUp();
    adSettings.initDelay = 0;
    adSettings.loadLatency = 0;
    adSettings.adLength = kAdLength;
    RatePrompt::SetClock([] { return 20000; });
  }
  void TearDown() override {
    GameplayTest::TearDown();
    UiManager::resultChanged = nullptr;
  }

  // Opens the gameplay scene as GameplayTest::Open does, with a live ad hub kept across loads.
  void OpenWithAds(const Choice& c) {
    Open(c);
    GameObject* o = GameObject::Create("Advertisements");
    GameObject::DontDestroyOnLoad(o);
    auto* hub = o->AddComponent<Advertisements>();
    auto* inter = o->AddComponent<InterstitialManager>();
    auto* rewarded = o->AddComponent<RewardedVideoManager>();
    auto* banner = o->AddComponent<BannerManager>();
    hub->sdkKey = "test-key";
    hub->interstitialManager = inter;
    hub->rewardedVideoManager = rewarded;
    hub->bannerManager = banner;
    inter->adUnitId = kInterstitialUnit;
    rewarded->adUnitId = kRewardedUnit;
    banner->bannerAdUnitId = "banner";
  }
  void OpenFreeWithAds(int index, int week = 0) {
    Choice c;
    c.mode = modes::kFreePlay;
    c.freePlaySong = index;
    c.week = week;
    OpenWithAds(c);
  }
  void RunToAdsReady() {
    ASSERT_TRUE(h->RunUntil([] { return AdNetwork::Get().IsRewardedAdReady(kRewardedUnit); }, 3));
  }

  // The results panel's interstitial covers the screen until it closes by itself.
  void RunPastAd() {
    ASSERT_TRUE(h->RunUntil([] { return !AdNetwork::Get().Overlay().showing; }, kAdLength + 1));
  }

  // Ends the song on the next frame with the bar at `bar` (below 0.5 wins), the reward drawn being
  // `coins` when it is given.
  void EndSong(float bar, int coins = 0) {
    gm()->scorer().bar = bar;
    gm()->instMusic->Stop();
    if (gm()->voices) gm()->voices->Stop();
    if (coins) Random::InitState(SeedDrawing(coins));
    h->Frames(1);
    ASSERT_TRUE(gm()->flow().stopped);
  }
  // A seed whose first reward draw is `coins`.
  static uint64_t SeedDrawing(int coins) {
    for (uint64_t seed = 1;; ++seed) {
      Random::InitState(seed);
      if (Random::RangeInclusive(UiManager::kMinReward, UiManager::kMaxReward) == coins)
        return seed;
    }
  }

  // The label's text on each of the next `frames` frames.
  std::vector<std::string> LabelOverFrames(const Text& label, int frames) {
    std::vector<std::string> seen;
    for (int i = 0; i < frames; ++i) {
      h->Frames(1);
      seen.push_back(label.text);
    }
    return seen;
  }

  UiManager& ui() const { return dynamic_cast<UiManager&>(*gm()->uiManager); }
  int Coins() const { return Prefs::GetInt(keys::kCoins); }
  bool Active(const std::string& path) const {
    GameObject* o = h->Find(path);
    return o && o->activeInHierarchy();
  }
  const std::string& TextAt(const std::string& path) const { return h->Get<Text>(path).text; }
};

// Paths of the scene's controls.
namespace ui_paths {
inline constexpr const char* kPause = "Canvas/GamePlayPanel/PauseButton";
inline constexpr const char* kPausePanel = "Canvas/PausePanel";
inline constexpr const char* kResume = "Canvas/PausePanel/Card/ResumeButton";
inline constexpr const char* kPauseReplay = "Canvas/PausePanel/Card/ReplayButton";
inline constexpr const char* kPauseTitle = "Canvas/PausePanel/Card/TitleButton";
inline constexpr const char* kWinPanel = "Canvas/WinPanel";
inline constexpr const char* kWinCoins = "Canvas/WinPanel/Card/Coins";
inline constexpr const char* kWinClaim = "Canvas/WinPanel/Card/ClaimButton";
inline constexpr const char* kWinNext = "Canvas/WinPanel/Card/NextButton";
inline constexpr const char* kWinReplay = "Canvas/WinPanel/Card/ReplayButton";
inline constexpr const char* kWinTitle = "Canvas/WinPanel/Card/TitleButton";
inline constexpr const char* kNextSongPanel = "Canvas/WinPanel/NextSongPanel";
inline constexpr const char* kLosePanel = "Canvas/LosePanel";
inline constexpr const char* kLoseCoins = "Canvas/LosePanel/Card/Coins";
inline constexpr const char* kLoseClaim = "Canvas/LosePanel/Card/ClaimButton";
inline constexpr const char* kLoseReplay = "Canvas/LosePanel/Card/ReplayButton";
}  // namespace ui_paths

}  // namespace arrowsong::testing
