#pragma once
// A run of the real game from the consent scene, with a fast ad stand-in, for the menu tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "content/progress_store.hpp"
#include "menus/menu_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/core/ui.hpp"
#include "platform/data/prefs.hpp"
#include "scenes/consent_scene.hpp"
#include "standins/ad_network.hpp"
#include "standins/url_opener.hpp"

namespace arrowsong {

inline constexpr const char* kRewardedUnit = "arrowsong-rewarded";

class MenuRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    adSettings.initDelay = 0.1;
    adSettings.loadLatency = 0.1;
    adSettings.adLength = 1;
  }
  void TearDown() override {
    h.reset();
    ResetSharedState(false);
  }

  // Boots at the consent scene with `prefs` stored, agreeing when asked, and waits for the title.
  void Boot(std::vector<std::pair<std::string, std::string>> prefs = {}) {
    h.reset();
    HarnessOptions o;
    o.startScene = kConsentSceneName;
    o.prefs = std::move(prefs);
    o.ads = adSettings;
    h = std::make_unique<Harness>(std::move(o));
    // The gameplay scene is another part of the game; a plain one stands in where it is absent.
    if (!SceneManager::IsRegistered(kGameplayScene))
      SceneManager::Register(kGameplayScene, [](Scene& s) { s.CreateObject("GameplayStandIn"); });
    if (h->Find("Canvas/GDPRPanel")->activeInHierarchy()) h->Click("Canvas/GDPRPanel/Agree");
    ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == kMainScene; }, 5));
    h->Frames(1);
  }
  // Clicks `control` and waits for the scene it leads to.
  void ClickThrough(const std::string& control, const std::string& nextScene) {
    h->Click(control);
    ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == nextScene; }, 3)) << control;
    h->Frames(1);
  }
  // Straight to a menu scene, as the mode-select screen would load it.
  void Open(const std::string& scene) {
    SceneManager::LoadScene(scene);
    ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == scene; }, 1));
    h->Frames(1);
  }
  void WaitForRewardedAd() {
    ASSERT_TRUE(h->RunUntil([&] { return AdNetwork::Get().IsRewardedAdReady(kRewardedUnit); }, 5));
  }
  // Lets a shown ad play to its end.
  void WatchAd() {
    ASSERT_TRUE(h->RunUntil([&] { return !AdNetwork::Get().Overlay().showing; }, 5));
  }

  bool Shown(const std::string& path) const {
    return h->Find(path) && h->Find(path)->activeInHierarchy();
  }
  std::string TextAt(const std::string& path) const { return h->Get<Text>(path).text; }

  AdSettings adSettings;  // the ad service of the next Boot
  std::unique_ptr<Harness> h;
};

}  // namespace arrowsong
