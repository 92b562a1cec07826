// The game's side of advertising: the single hub, the rewarded callback contract, the retry
// delays, reloads after an ad, and the banner controls.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "platform/core/log.hpp"
#include "services/advertisements.hpp"
#include "standins/ad_network.hpp"

namespace arrowsong {
namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr const char* kKey = "test-key";

// A screen that asks for rewarded ads.
class Claimer : public Component {
 public:
  // One entry per callback, so a reward given twice reads {true, true} and an ad closed without
  // one leaves it empty.
  std::vector<bool> calls;
  void Got(bool val) { calls.push_back(val); }
};

// With a null scene the object is made through GameObject::Create, which lets a test add a hub
// while the engine is already running. Keys, ids and manager links are set after AddComponent, so
// a component must not need them while it is being added.
GameObject* MakeHub(Scene* scene, const char* name) {
  GameObject* o = scene ? scene->CreateObject(name) : GameObject::Create(name);
  auto* hub = o->AddComponent<Advertisements>();
  auto* inter = o->AddComponent<InterstitialManager>();
  auto* rewarded = o->AddComponent<RewardedVideoManager>();
  auto* banner = o->AddComponent<BannerManager>();
  hub->sdkKey = kKey;
  hub->interstitialManager = inter;
  hub->rewardedVideoManager = rewarded;
  hub->bannerManager = banner;
  inter->adUnitId = "inter";
  rewarded->adUnitId = "rewarded";
  banner->bannerAdUnitId = "banner";
  banner->bannerPosition = BannerPosition::BottomCenter;
  return o;
}

class AdPlacementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shared state is cleared before the harness is built, and the scene is registered before
    // it is loaded; the component pointers can be looked up only after that load.
    ResetSharedState();
    HarnessOptions o;
    o.installGame = false;
    o.ads.initDelay = 0.5;
    o.ads.loadLatency = 0;  // a load reports on the next frame, so retry gaps read cleanly
    o.ads.adLength = 2;
    h = std::make_unique<Harness>(std::move(o));
    SceneManager::Register("Hub", [](Scene& s) {
      MakeHub(&s, "Ads");
      s.CreateObject("screen")->AddComponent<Claimer>();
    });
    h->engine().LoadSceneNow("Hub");
    hub = &h->Get<Advertisements>("Ads");
    rewarded = &h->Get<RewardedVideoManager>("Ads");
    inter = &h->Get<InterstitialManager>("Ads");
    claimer = &h->Get<Claimer>("screen");
  }
  void TearDown() override {
    // The harness goes first, while the state it ran with is still in place. Tests also call
    // TearDown and SetUp by hand for a fresh run, after which the component pointers refer to the
    // new scene.
    h.reset();
    ResetSharedState(false);
  }
  AdNetwork& ads() { return AdNetwork::Get(); }
  void RunUntilRewardedReady() {
    ASSERT_TRUE(h->RunUntil([&] { return ads().IsRewardedAdReady("rewarded"); }, 5));
  }
  int Loads(AdFormat f) {
    int n = 0;
    // Counts requests, whether or not they brought an ad: each comparison adds 1 or 0.
    for (const auto& r : ads().loadRequests()) n += r.format == f;
    return n;
  }
  std::vector<double> LoadTimes(AdFormat f) {
    std::vector<double> t;
    for (const auto& r : ads().loadRequests())
      if (r.format == f) t.push_back(r.time);
    return t;
  }
  RewardedVideoManager::rewardedCallBack Callback(Claimer* c) { return {c, &Claimer::Got}; }

  std::unique_ptr<Harness> h;
  // These point at components the scene owns; they are stale once the harness is reset or their
  // object is destroyed.
  Advertisements* hub = nullptr;
  RewardedVideoManager* rewarded = nullptr;
  InterstitialManager* inter = nullptr;
  Claimer* claimer = nullptr;
};

TEST_F(AdPlacementsTest, TheHubStartsTheServiceOnceAndASecondHubDestroysItself) {
  EXPECT_EQ(Advertisements::Instance.get(), hub);
  h->Frames(1);
  EXPECT_EQ(ads().sdkKeySetCount(), 1);
  EXPECT_EQ(ads().initializeCount(), 1);
  EXPECT_FALSE(hub->sdkInitDone);

  // A Ref turns false when its object is destroyed, so it can still be tested after the second hub
  // has removed itself.
  Ref<GameObject> second = MakeHub(nullptr, "Ads2");
  h->Frames(2);
  EXPECT_FALSE(second) << "the second hub removed its own object";
  EXPECT_EQ(Advertisements::Instance.get(), hub);
  EXPECT_EQ(ads().sdkKeySetCount(), 1);
  EXPECT_EQ(ads().initializeCount(), 1);

  ASSERT_TRUE(h->RunUntil([&] { return hub->sdkInitDone; }, 2));
  // The clock runs from the harness's start, so the frames already stepped count: about 0.517 s,
  // give or take 0.025.
  EXPECT_NEAR(h->seconds(), 0.5 + kFrame, kFrame * 1.5);
  RunUntilRewardedReady();
  EXPECT_EQ(Loads(AdFormat::Rewarded), 1) << "only the live hub's placement loads";

  // A hub created after the first one is gone takes its place.
  GameObject::Destroy(hub->gameObject());
  h->Frames(1);
  EXPECT_FALSE(Advertisements::Instance);
  Ref<GameObject> third = MakeHub(nullptr, "Ads3");
  // No frame is run here: a hub takes the empty place as it is added.
  EXPECT_EQ(Advertisements::Instance.get(), third->GetComponent<Advertisements>());
}

TEST_F(AdPlacementsTest, AFailedInitialisationStillMakesTheHubReady) {
  h.reset();
  HarnessOptions o;
  o.installGame = false;
  h = std::make_unique<Harness>(std::move(o));
  // Set before the scene loads, because the hub starts the service in its first frames.
  h->ads().SetInitOutcome(InitOutcome::Fail);
  SceneManager::Register("Hub", [](Scene& s) { MakeHub(&s, "Ads"); });
  h->engine().LoadSceneNow("Hub");
  hub = &h->Get<Advertisements>("Ads");
  ASSERT_TRUE(h->RunUntil([&] { return hub->sdkInitDone; }, 2));
  EXPECT_FALSE(ads().IsInitialized());
  h->Frames(2);
  EXPECT_GE(Loads(AdFormat::Rewarded), 1) << "the placements go on as after a success";
  EXPECT_GE(Loads(AdFormat::Interstitial), 1);
}

TEST_F(AdPlacementsTest, ARequestWithNoAdReadyDoesNothingAndKeepsTheEarlierCallback) {
  // Before the hub is ready.
  hub->ShowRewardVideo(Callback(claimer));
  // Long enough for the service to start and an ad to load, which shows that the early request was
  // dropped, not held until an ad was ready.
  h->Seconds(4);
  EXPECT_FALSE(rewarded->callBack_);
  EXPECT_EQ(ads().showCount(AdFormat::Rewarded), 0);

  RunUntilRewardedReady();
  Claimer* other = h->Find("Ads")->AddComponent<Claimer>();
  rewarded->ShowRewardedVideoAd(Callback(claimer));
  const int loads = Loads(AdFormat::Rewarded);
  rewarded->ShowRewardedVideoAd(Callback(other));  // the ad is showing: nothing is ready
  EXPECT_EQ(rewarded->callBack_.target(), claimer);
  EXPECT_EQ(Loads(AdFormat::Rewarded), loads) << "no load started by the request";
  // Outlasts the 2 s ad, so its reward has reached the first claimer.
  h->Seconds(3);
  EXPECT_EQ(claimer->calls, std::vector<bool>{true});
  EXPECT_TRUE(other->calls.empty());
}

TEST_F(AdPlacementsTest, RewardedOutcomesCallBackAndReloadAtOnce) {
  struct Case {
    AdOutcome outcome;
    std::vector<bool> calls;
  };
  for (const Case& c : {Case{AdOutcome::Reward, {true}}, Case{AdOutcome::RewardTwice, {true, true}},
                        Case{AdOutcome::Close, {}}, Case{AdOutcome::FailDisplay, {}}}) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    TearDown();
    SetUp();
    RunUntilRewardedReady();
    rewarded->retryAttempt = 3;  // the reloads after an ad leave the counter alone
    ads().QueueOutcome(c.outcome);
    rewarded->ShowRewardedVideoAd(Callback(claimer));
    const int loads = Loads(AdFormat::Rewarded);
    double leftAt = -1;
    // 240 frames are 4 s, twice the ad's length.
    for (int i = 0; i < 240 && leftAt < 0; ++i) {
      // The first frame counts as showing whatever the overlay says, so an ad that fails to
      // display is also caught leaving.
      const bool showingBefore = ads().Overlay().showing || i == 0;
      h->Frames(1);
      if (showingBefore && !ads().Overlay().showing && Loads(AdFormat::Rewarded) > loads)
        leftAt = h->seconds();
    }
    ASSERT_GT(leftAt, 0) << "a new load started in the frame the ad went";
    EXPECT_EQ(claimer->calls, c.calls);
    // Exact equality holds because the reload is stamped with the time of the frame in which the
    // ad went.
    EXPECT_EQ(LoadTimes(AdFormat::Rewarded).back(), leftAt);
    EXPECT_EQ(rewarded->retryAttempt, 3);
    h->Frames(2);
    EXPECT_TRUE(ads().IsRewardedAdReady("rewarded"));
    EXPECT_EQ(rewarded->retryAttempt, 0) << "the successful load resets the counter";
  }
}

TEST_F(AdPlacementsTest, ACallbackWhoseScreenIsGoneDoesNothing) {
  RunUntilRewardedReady();
  rewarded->ShowRewardedVideoAd(Callback(claimer));
  // Destroyed while the ad is up, so the reward arrives with no target left to call.
  GameObject::Destroy(claimer->gameObject());
  h->Seconds(3);
  EXPECT_FALSE(rewarded->callBack_.target());
  EXPECT_EQ(Debug::ErrorCount(), 0);
}

// Failures in a row wait 2, 4, 8, 16, 32, 64, 64 s; a success in between starts again at 2.
void CheckRetryDelays(Harness& h, AdFormat format, const std::function<void()>& showAndClose,
                      const std::function<std::vector<double>()>& loadTimes) {
  AdNetwork::Get().SetFillRate(0);
  const std::vector<double> expected = {2, 4, 8, 16, 32, 64, 64};
  // Seven gaps need eight requests, and the waits add up to 190 s, well inside the 300.
  ASSERT_TRUE(h.RunUntil([&] { return loadTimes().size() >= expected.size() + 1; }, 300));
  std::vector<double> times = loadTimes();
  for (size_t i = 0; i < expected.size(); ++i)
    // The failure arrives a frame after its load; the retry comes on the first frame at its time.
    EXPECT_NEAR(times[i + 1] - times[i], expected[i] + kFrame, kFrame * 1.5) << "retry " << i + 1;

  AdNetwork::Get().SetFillRate(1);
  const size_t before = loadTimes().size();
  // The retry already pending may be a full 64 s away, hence the limit of 70.
  ASSERT_TRUE(h.RunUntil([&] { return loadTimes().size() > before; }, 70));
  h.Frames(2);  // loaded
  // Emptied again before the ad is shown, so that the reload after it fails and starts a new run
  // of retries.
  AdNetwork::Get().SetFillRate(0);
  showAndClose();
  times = loadTimes();
  const double reload = times.back();
  // Had the success not reset the counter, the next wait would be far longer than 2 s and this
  // limit of 10 would run out.
  ASSERT_TRUE(h.RunUntil([&] { return loadTimes().size() > times.size(); }, 10));
  EXPECT_NEAR(loadTimes().back() - reload, 2 + kFrame, kFrame * 1.5) << AdFormatName(format);
}

TEST_F(AdPlacementsTest, RetryDelaysOfBothPlacementsInGameTime) {
  CheckRetryDelays(
      *h, AdFormat::Rewarded,
      [&] {
        rewarded->ShowRewardedVideoAd(Callback(claimer));
        // Must outlast the 2 s ad but end before the first retry, about 4 s in; otherwise the last
        // load time would be the retry's and not the reload's.
        h->Seconds(2.5);
      },
      [&] { return LoadTimes(AdFormat::Rewarded); });
  TearDown();
  SetUp();
  CheckRetryDelays(
      *h, AdFormat::Interstitial,
      [&] {
        inter->ShowInterstitial();
        h->Seconds(2.5);
      },
      [&] { return LoadTimes(AdFormat::Interstitial); });
}

TEST_F(AdPlacementsTest, NoRetryFiresWhileGameTimeStands) {
  ads().SetFillRate(0);
  // Both first loads have failed here, so each placement has a 2 s retry pending when time stops.
  ASSERT_TRUE(
      h->RunUntil([&] { return rewarded->retryAttempt == 1 && inter->retryAttempt == 1; }, 3));
  Time::timeScale = 0;
  h->Seconds(100);
  EXPECT_EQ(Loads(AdFormat::Rewarded), 1);
  EXPECT_EQ(Loads(AdFormat::Interstitial), 1);
  Time::timeScale = 1;
  // Covers the 2 s wait plus a few frames, but not the 4 s wait after it, so exactly one more load
  // is expected of each.
  h->Seconds(2.1);
  EXPECT_EQ(Loads(AdFormat::Rewarded), 2);
  EXPECT_EQ(Loads(AdFormat::Interstitial), 2);
}

TEST_F(AdPlacementsTest, InterstitialShowsOnlyWhenReadyAndReloadsWhenClosed) {
  inter->ShowInterstitial();  // nothing ready
  ASSERT_TRUE(h->RunUntil([&] { return ads().IsInterstitialReady("inter"); }, 3));
  EXPECT_EQ(ads().showCount(AdFormat::Interstitial), 0);

  // The ad already loaded can still be shown; the reload after it will fail, so nothing becomes
  // ready until the rate is raised again.
  ads().SetFillRate(0);
  hub->ShowInterstitial();
  EXPECT_TRUE(ads().Overlay().showing);
  const int loads = Loads(AdFormat::Interstitial);
  inter->ShowInterstitial();  // showing: nothing ready, no load asked for
  EXPECT_EQ(Loads(AdFormat::Interstitial), loads);
  ASSERT_TRUE(h->RunUntil([&] { return !ads().Overlay().showing; }, 3));
  EXPECT_EQ(Loads(AdFormat::Interstitial), loads + 1) << "reloaded at once";
  ads().SetFillRate(1);
  // The failed reload is tried again after 2 s, so 5 s is enough.
  ASSERT_TRUE(h->RunUntil([&] { return ads().IsInterstitialReady("inter"); }, 5));
  inter->ShowInterstitial();
  // The hub's show and this one; the two refused requests are not counted.
  EXPECT_EQ(ads().showCount(AdFormat::Interstitial), 2);
}

TEST_F(AdPlacementsTest, BannerControlsPassEveryChangeOnAndTheLastOneWins) {
  // Enabled before the banner exists: the request goes out and is not repeated later.
  GameObject* early = GameObject::Create("early");
  early->AddComponent<BannerCtrl>();
  // The request is recorded as the control is added, before a frame has run.
  ASSERT_EQ(ads().bannerRequests().size(), 1u);
  EXPECT_FALSE(ads().bannerExists("banner"));
  ASSERT_TRUE(h->RunUntil([&] { return ads().bannerExists("banner"); }, 2));
  h->Frames(3);
  EXPECT_FALSE(ads().Overlay().bannerShown);
  EXPECT_EQ(ads().bannerRequests().size(), 1u);

  GameObject* a = GameObject::Create("a");
  a->AddComponent<BannerCtrl>();
  GameObject* b = GameObject::Create("b");
  auto* bCtrl = b->AddComponent<BannerCtrl>();
  h->Frames(1);
  EXPECT_TRUE(ads().Overlay().bannerShown);
  EXPECT_EQ(ads().Overlay().bannerPosition, BannerPosition::BottomCenter);
  EXPECT_EQ(ads().Overlay().bannerColor, Color::Black());
  // Enabled controls are not counted: the latest change decides, though the control on "a" is
  // still enabled.
  bCtrl->SetEnabled(false);
  EXPECT_FALSE(ads().Overlay().bannerShown) << "hidden though another control is enabled";
  b->SetActive(true);
  bCtrl->SetEnabled(true);
  EXPECT_TRUE(ads().Overlay().bannerShown);
  GameObject::Destroy(b);
  // The destruction takes effect within this frame, and the control hides the banner as it goes.
  h->Frames(1);
  EXPECT_FALSE(ads().Overlay().bannerShown) << "a screen that goes hides it";
}

}  // namespace
}  // namespace arrowsong
