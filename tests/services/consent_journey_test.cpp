// The first scene as a player meets it: the consent panel, agreeing, the wait for the ad service,
// the next scene, and a second start that goes straight through.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "content/progress_store.hpp"
#include "platform/core/log.hpp"
#include "platform/core/ui.hpp"
#include "platform/data/prefs.hpp"
#include "scenes/consent_scene.hpp"
#include "services/advertisements.hpp"
#include "services/consent.hpp"
#include "services/gdpr_ctrl.hpp"
#include "standins/ad_network.hpp"
#include "standins/push_service.hpp"
#include "standins/url_opener.hpp"

namespace arrowsong {
namespace {

// Runs the whole app from the consent scene, clicking its controls by path and watching the active
// scene, the stored prefs and the ad network's records. Start can be called several times in a
// test; each call closes the running app and opens another on the same data directory, which is
// how a second launch is played. The clock in h->seconds() starts over with each app, so expected
// times count from the latest Start. Changes to adSettings must come before the Start they are
// meant for.
constexpr double kFrame = 1.0 / 60.0;
constexpr const char* kPanel = "Canvas/GDPRPanel";

class ConsentJourneyTest : public ::testing::Test {
 protected:
  // The directory carries the test's name, so tests running side by side do not share a store. It
  // is cleared first in case an interrupted run left one behind.
  void SetUp() override {
    ResetSharedState();
    dataDir = std::filesystem::temp_directory_path() /
              ("arrowsong-consent-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dataDir);
    adSettings.initDelay = 3;
    adSettings.loadLatency = 0.5;
  }
  void TearDown() override {
    // The app goes first, so that nothing is using the store when its directory is removed.
    h.reset();
    std::filesystem::remove_all(dataDir);
    ResetSharedState(false);
  }
  // Starts the app on the same saved store as any earlier start.
  void Start(std::vector<std::pair<std::string, std::string>> prefs = {}) {
    // Assigning the new harness alone would build it while the old one still lived, with two apps
    // on one store.
    h.reset();
    HarnessOptions o;
    o.startScene = kConsentSceneName;
    o.dataDir = dataDir;
    o.prefs = std::move(prefs);
    o.ads = adSettings;
    h = std::make_unique<Harness>(std::move(o));
  }
  std::filesystem::path dataDir;
  AdSettings adSettings;  // the ad service of the next Start
  std::unique_ptr<Harness> h;
};

TEST_F(ConsentJourneyTest, FirstStartAsksThenWaitsForTheServiceAndASecondStartGoesStraightThrough) {
  Start({{keys::kCoins, "5"}});
  EXPECT_TRUE(h->Find(kPanel)->activeInHierarchy());
  h->Seconds(1);
  EXPECT_EQ(PushService::Default().appId(), "arrowsong-push");
  // With the second before it this makes 21 s, past both the 3 s service start and the gate's
  // ten-second limit, so neither moves the scene on without consent.
  h->Seconds(20);
  EXPECT_EQ(h->ActiveScene(), kConsentSceneName) << "nothing happens until the player agrees";
  EXPECT_EQ(Prefs::GetInt(keys::kGdprSet), 0);

  // Agreeing before the service is ready: stored at once, the scene change waits.
  h.reset();
  Start();
  h->Seconds(1);
  h->Click("Canvas/GDPRPanel/Agree");
  EXPECT_EQ(Prefs::GetInt(keys::kGdprSet), 1);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 1000) << "the starting balance replaces any stored one";
  EXPECT_EQ(h->ActiveScene(), kConsentSceneName);
  EXPECT_TRUE(h->Find(kPanel)->activeInHierarchy()) << "the panel stays until the scene changes";
  ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == "Main"; }, 5));
  EXPECT_TRUE(Advertisements::Ready());
  // Agreeing at 1 s leaves about 2 s to wait; the change must come within three frames of the
  // service's start at 3 s.
  EXPECT_LE(h->seconds(), 3 + 3 * kFrame) << "the next scene follows the ready service";
  EXPECT_TRUE(h->Find("Advertisements")) << "the hub and its placements outlive the scene";
  ASSERT_TRUE(
      h->RunUntil([&] { return AdNetwork::Get().IsRewardedAdReady("arrowsong-rewarded"); }, 2));
  EXPECT_FALSE(Debug::Contains("arrowsong-development-key"));

  // Second start: no panel, no input.
  Start();
  EXPECT_FALSE(h->Find(kPanel)->activeSelf());
  ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == "Main"; }, 4));
  // Stored consent skips the question but not the wait: the scene still changes only when the
  // service is ready.
  EXPECT_NEAR(h->seconds(), 3, 3 * kFrame);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 1000);
}

// Decline is as good a way through as Agree: the same coins, the same next scene at the same
// moment; only the refusal is stored besides, and from then on every ad is a general one. Agree
// stores what it always has.
TEST_F(ConsentJourneyTest, DeclineGoesOnAsAgreeDoesAndThenOnlyGeneralAdsAreServed) {
  struct Case {
    const char* control;
    bool declined;
  };
  for (const Case c : {Case{"Agree", false}, Case{"Decline", true}}) {
    SCOPED_TRACE(c.control);
    h.reset();
    std::filesystem::remove_all(dataDir);
    Start({{keys::kCoins, "5"}});
    h->Seconds(1);
    // The two answers look alike: size, colour, type.
    GameObject& agree = h->Require(std::string(kPanel) + "/Agree");
    GameObject& decline = h->Require(std::string(kPanel) + "/Decline");
    EXPECT_EQ(agree.GetComponent<RectTransform>()->RectSize(),
              decline.GetComponent<RectTransform>()->RectSize());
    EXPECT_EQ(agree.GetComponent<Image>()->color, decline.GetComponent<Image>()->color);
    const Text& agreeText = *agree.GetComponentInChildren<Text>(true);
    const Text& declineText = *decline.GetComponentInChildren<Text>(true);
    EXPECT_EQ(agreeText.fontSize, declineText.fontSize);
    EXPECT_EQ(agreeText.bold, declineText.bold);
    h->Click(std::string(kPanel) + "/" + c.control);
    std::vector<PrefEntry> expected = {{keys::kGdprSet, 1}, {keys::kCoins, 1000}};
    if (c.declined) expected.push_back({keys::kConsentDeclined, 1});
    EXPECT_EQ(Prefs::All(), expected);
    ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == "Main"; }, 5));
    EXPECT_LE(h->seconds(), 3 + 3 * kFrame);

    // An interstitial as the results panel would show it: its info and the card say which kind.
    ASSERT_TRUE(h->RunUntil(
        [&] { return AdNetwork::Get().IsInterstitialReady("arrowsong-interstitial"); }, 2));
    AdNetwork::Get().ShowInterstitial("arrowsong-interstitial");
    h->Frames(2);
    ASSERT_TRUE(AdNetwork::Get().Overlay().showing);
    EXPECT_EQ(AdNetwork::Get().Overlay().personalised, !c.declined);
    EXPECT_EQ(h->Find("AdNetwork/AdCard/Kind")->activeInHierarchy(), c.declined);
    EXPECT_EQ(consent::Stored(), c.declined ? consent::Choice::Declined : consent::Choice::Agreed);

    // A later start tells the service the stored answer before its first request.
    Start();
    EXPECT_FALSE(h->Find(kPanel)->activeSelf());
    h->Frames(2);
    EXPECT_EQ(AdNetwork::Get().hasUserConsent(), !c.declined);
    ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == "Main"; }, 4));
    EXPECT_EQ(Prefs::GetInt(keys::kCoins), 1000);
  }
}

TEST_F(ConsentJourneyTest, AnyStoredValueOtherThanOneShowsThePanelAgain) {
  // 0 is also what an unset value reads as. Each Start writes its value over the one left in the
  // shared directory by the round before.
  for (int stored : {2, -1, 0}) {
    SCOPED_TRACE(stored);
    Start({{keys::kGdprSet, std::to_string(stored)}});
    EXPECT_TRUE(h->Find(kPanel)->activeInHierarchy());
    h->Seconds(15);
    EXPECT_EQ(h->ActiveScene(), kConsentSceneName);
  }
}

TEST_F(ConsentJourneyTest, WithoutTheServiceTheGateGoesOnAfterTenSecondsAndAdsStartLater) {
  adSettings = {};
  // Three times the gate's limit, so the limit has to end the wait. The service is then ready
  // about 20 s after the scene change, within the 25 s allowed below.
  adSettings.initDelay = 30;
  Start();
  h->Click("Canvas/GDPRPanel/Agree");
  const double agreedAt = h->seconds();
  ASSERT_TRUE(h->RunUntil([&] { return h->ActiveScene() == "Main"; }, 15));
  EXPECT_NEAR(h->seconds() - agreedAt, GDPRctrl::kServiceWaitLimitSeconds, 2 * kFrame);
  EXPECT_TRUE(Debug::Contains("going on without ads"));
  EXPECT_FALSE(Advertisements::Ready());
  EXPECT_TRUE(AdNetwork::Get().loadRequests().empty());
  ASSERT_TRUE(h->RunUntil([&] { return Advertisements::Ready(); }, 25));
  h->Frames(3);
  EXPECT_FALSE(AdNetwork::Get().loadRequests().empty()) << "the placements start when it reports";
}

TEST_F(ConsentJourneyTest, ThePrivacyControlOpensOnlyWebAddresses) {
  Start();
  h->Frames(1);
  h->Click("Canvas/GDPRPanel/PrivacyPolicy");
  ASSERT_EQ(UrlOpener::Opened().size(), 1u);
  // rfind with position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(UrlOpener::Opened()[0].rfind("https://", 0), 0u);

  auto& gate = h->Get<GDPRctrl>("Canvas/GDPRctrl");
  // No address at all, a bare scheme name, two schemes other than web ones, and a web address with
  // a space in its host.
  for (const char* link :
       {"", "http", "file:///etc/passwd", "javascript:alert(1)", "https://a b/"}) {
    SCOPED_TRACE(link);
    // Clearing for each link keeps the valid opening above out of the count.
    UrlOpener::ClearRecord();
    gate.privacy_policy_link = link;
    h->Click("Canvas/GDPRPanel/PrivacyPolicy");
    EXPECT_TRUE(UrlOpener::Opened().empty());
  }
}

}  // namespace
}  // namespace arrowsong
