// The advertising stand-in: timing of its events, fill, the full-screen ad's life, the overlay and
// its close control, banners, and a fresh start with every engine.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/log.hpp"
#include "platform/core/ui.hpp"
#include "standins/ad_network.hpp"

namespace arrowsong {
namespace {

// The harness runs at 60 frames a second. Time tolerances are given in parts of this step, because
// events arrive at the start of a frame.
constexpr double kFrame = 1.0 / 60.0;
constexpr const char* kUnit = "unit";

// Holds the handlers and writes down what arrived, with the real time of arrival.
class Listener : public Component {
 public:
  // events and times run in parallel: Note appends to both and Ready clears both, so the same
  // index refers to the same arrival.
  std::vector<std::string> events;
  std::vector<double> times;
  // Load failures and display failures both write here, so it holds the code of whichever came
  // last.
  int lastError = 0;
  SdkConfiguration config;
  // Optional hook for tests that need the reward's contents. It is empty unless a test sets it, so
  // the handler checks before calling.
  std::function<void(const Reward&, const AdInfo&)> ads_reward;

  void Note(const std::string& e) {
    events.push_back(e);
    times.push_back(Time::realtimeSinceStartup);
  }
  // Registers each handler with this component as its owner, which lets the service skip the
  // handlers once the component is gone. They capture this, so running them later would touch a
  // dead object.
  void Subscribe(AdNetwork& ads) {
    ads.onSdkInitializedEvent.Add(this, [this](const SdkConfiguration& c) {
      config = c;
      Note("init");
    });
    RewardedEvents& r = ads.rewarded;
    r.onAdLoadedEvent.Add(this, [this](const std::string&, const AdInfo&) { Note("loaded"); });
    r.onAdLoadFailedEvent.Add(this, [this](const std::string&, const ErrorInfo& e) {
      lastError = e.code;
      Note("load failed");
    });
    r.onAdDisplayedEvent.Add(this,
                             [this](const std::string&, const AdInfo&) { Note("displayed"); });
    r.onAdHiddenEvent.Add(this, [this](const std::string&, const AdInfo&) { Note("hidden"); });
    r.onAdClickedEvent.Add(this, [this](const std::string&, const AdInfo&) { Note("clicked"); });
    r.onAdDisplayFailedEvent.Add(this,
                                 [this](const std::string&, const ErrorInfo& e, const AdInfo&) {
                                   lastError = e.code;
                                   Note("display failed");
                                 });
    r.onAdReceivedRewardEvent.Add(this,
                                  [this](const std::string&, const Reward& w, const AdInfo& i) {
                                    if (ads_reward) ads_reward(w, i);
                                    Note("reward");
                                  });
    // Of the interstitial events just this one is noted, so a failed interstitial load leaves no
    // entry in events.
    ads.interstitial.onAdHiddenEvent.Add(
        this, [this](const std::string&, const AdInfo&) { Note("inter hidden"); });
    ads.banner.onAdLoadedEvent.Add(
        this, [this](const std::string&, const AdInfo&) { Note("banner loaded"); });
  }
};

class AdNetworkTest : public ::testing::Test {
 protected:
  // Builds an engine without the game and with short, known ad timings: 0.5 s to initialise, 0.25
  // s to load and a 2 s ad. The waits and expected times in the tests follow from these numbers.
  // Some tests call TearDown and SetUp again to get a clean service for each case.
  void SetUp() override {
    ResetSharedState();
    HarnessOptions o;
    o.installGame = false;
    o.ads.initDelay = 0.5;
    o.ads.loadLatency = 0.25;
    o.ads.adLength = 2;
    h = std::make_unique<Harness>(std::move(o));
    // The scene holds one listener and nothing else, so the events seen come from what the test
    // itself asks of the service.
    SceneManager::Register("S",
                           [](Scene& s) { s.CreateObject("listener")->AddComponent<Listener>(); });
    // The scene is loaded at once, because the next line already looks up the listener in it.
    h->engine().LoadSceneNow("S");
    listener = &h->Get<Listener>("listener");
    ads = &AdNetwork::Get();
    ASSERT_EQ(ads, &h->ads()) << "the harness's own service is the one attached";
    listener->Subscribe(*ads);
  }
  void TearDown() override {
    h.reset();
    ResetSharedState(false);
  }
  // Initialised and one rewarded ad ready.
  void Ready() {
    // Loading has to wait for initialisation: a rewarded load requested earlier is answered with
    // kNotInitialized.
    ads->SetSdkKey("k");
    ads->InitializeSdk();
    ASSERT_TRUE(h->RunUntil([&] { return ads->IsInitialized(); }, 2));
    ads->LoadRewardedAd(kUnit);
    ASSERT_TRUE(h->RunUntil([&] { return ads->IsRewardedAdReady(kUnit); }, 2));
    // Drops the init and loaded entries, so a test compares just the events that follow its own
    // calls.
    listener->events.clear();
    listener->times.clear();
  }

  std::unique_ptr<Harness> h;
  Listener* listener = nullptr;
  AdNetwork* ads = nullptr;
};

TEST_F(AdNetworkTest, InitialisationReportsAfterItsDelayAtTheStartOfAFrame) {
  ads->SetSdkKey("k");
  ads->InitializeSdk();
  ads->InitializeSdk();  // a second request is ignored
  EXPECT_TRUE(listener->events.empty()) << "never inside the call";
  h->Seconds(1);
  ASSERT_EQ(listener->events, std::vector<std::string>{"init"});
  // Half a second is 30 frames. A tolerance of half a frame accepts frame 30 and rejects the
  // frames on either side.
  EXPECT_NEAR(listener->times[0], 0.5, kFrame / 2);
  EXPECT_TRUE(listener->config.isSuccessfullyInitialized);
  // The counter records requests, not starts: it reaches 2 although one init event arrived.
  EXPECT_EQ(ads->initializeCount(), 2);
}

TEST_F(AdNetworkTest, InitialisationOutcomes) {
  struct Case {
    const char* name;
    InitOutcome outcome;
    std::string key;
    int events;
    bool success;
  };
  for (const Case& c : {Case{"fail", InitOutcome::Fail, "k", 1, false},
                        Case{"never", InitOutcome::Never, "k", 0, false},
                        Case{"no key", InitOutcome::Success, "", 1, false}}) {
    SCOPED_TRACE(c.name);
    // Restarts the whole fixture by hand, because the service keeps its state between cases. SetUp
    // also points listener and ads at the new objects, so neither may be cached across this step.
    TearDown();
    SetUp();
    ads->SetInitOutcome(c.outcome);
    ads->SetSdkKey(c.key);
    ads->InitializeSdk();
    // Thirty seconds is far beyond the 0.5 s delay, so the case that expects no event cannot pass
    // merely by stopping early.
    h->Seconds(30);
    EXPECT_EQ(static_cast<int>(listener->events.size()), c.events);
    // When no event arrives, config is still the default one of the fresh listener, and success is
    // compared with that.
    EXPECT_EQ(listener->config.isSuccessfullyInitialized, c.success);
    EXPECT_FALSE(ads->IsInitialized());
  }
}

TEST_F(AdNetworkTest, LoadsReportAfterTheirLatencyAtTheFillRate) {
  // Requested before initialisation, so the answer is a failure. It still comes as an event and
  // not as a result of the call.
  ads->LoadRewardedAd(kUnit);
  h->Seconds(0.5);
  EXPECT_EQ(listener->events, std::vector<std::string>{"load failed"});
  EXPECT_EQ(listener->lastError, ad_errors::kNotInitialized);

  Ready();
  // Ready answers for further loads: no second report.
  ads->LoadRewardedAd(kUnit);
  h->Seconds(0.5);
  EXPECT_TRUE(listener->events.empty());

  // With a fill rate of zero both loads below fail, yet one entry is expected: the listener does
  // not subscribe to interstitial load failures, so that load is checked through
  // IsInterstitialReady instead.
  ads->SetFillRate(0);
  ads->LoadInterstitial("other");
  ads->LoadRewardedAd("no-fill");
  h->Seconds(0.5);
  EXPECT_EQ(listener->events, std::vector<std::string>{"load failed"});
  EXPECT_EQ(listener->lastError, ad_errors::kNoFill);
  EXPECT_FALSE(ads->IsInterstitialReady("other"));
}

TEST_F(AdNetworkTest, ScriptedOutcomesOfARewardedAd) {
  struct Case {
    AdOutcome outcome;
    std::vector<std::string> events;
    // A negative value marks the case in which the ad does not appear at all; the checks below
    // branch on its sign.
    double hiddenAt;  // seconds after the show
  };
  for (const Case& c :
       {Case{AdOutcome::Reward, {"displayed", "reward", "hidden"}, 2},
        Case{AdOutcome::RewardTwice, {"displayed", "reward", "reward", "hidden"}, 2},
        Case{AdOutcome::Close, {"displayed", "hidden"}, 1},
        Case{AdOutcome::FailDisplay, {"display failed"}, -1}}) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    TearDown();
    SetUp();
    Ready();
    // The outcome must be queued before the show, which is the call that uses it.
    ads->QueueOutcome(c.outcome);
    const double shownAt = h->seconds();
    ads->ShowRewardedAd(kUnit);
    EXPECT_FALSE(ads->IsRewardedAdReady(kUnit)) << "the ad is spent by showing it";
    // Read straight after the call, with no frame in between: the overlay is already up when the
    // ad displays and stays down when the display fails.
    EXPECT_EQ(ads->Overlay().showing, c.hiddenAt > 0);
    h->Seconds(3);
    EXPECT_EQ(listener->events, c.events);
    EXPECT_FALSE(ads->Overlay().showing);
    if (c.hiddenAt > 0) {
      // For the 2 s ad, a rewarded run hides at 2 s and an early close at 1 s. One and a half
      // frames allow for the event waiting for the next frame start.
      EXPECT_NEAR(listener->times.back() - shownAt, c.hiddenAt, kFrame * 1.5);
    } else {
      EXPECT_EQ(listener->lastError, ad_errors::kDisplayFailed);
    }
  }
}

TEST_F(AdNetworkTest, ShowingWithoutAReadyAdFailsToDisplay) {
  // No key, initialisation or load came before this, and the result is still one display failed
  // event on the next frame, not an exception.
  ads->ShowRewardedAd(kUnit);
  h->Frames(1);
  EXPECT_EQ(listener->events, std::vector<std::string>{"display failed"});
  EXPECT_EQ(listener->lastError, ad_errors::kNotReady);
  EXPECT_FALSE(ads->Overlay().showing);
}

TEST_F(AdNetworkTest, InTheWindowTheAdStaysUntilThePlayerClosesIt) {
  // Without auto close the overlay waits for a click on its close control, as the steps below
  // show.
  ads->SetAutoClose(false);
  Ready();
  // A control of the game under the ad.
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>();
  GameObject* play = GameObject::Create("Play", &canvas->transform);
  play->AddComponent<RectTransform>()->At({0.5f, 0.5f}, {0, 0}, {200, 80});
  play->AddComponent<Image>();
  play->AddComponent<Button>();
  canvas->GetComponent<Canvas>()->Layout();

  ads->ShowRewardedAd(kUnit);
  h->Frames(2);
  AdOverlayState s = ads->Overlay();
  ASSERT_TRUE(s.showing);
  EXPECT_EQ(s.format, AdFormat::Rewarded);
  EXPECT_FALSE(s.closeAllowed);
  // Two frames have used 2/60 s, leaving about 1.967 s. The countdown text shows whole seconds and
  // so still reads 2.
  EXPECT_NEAR(s.secondsLeft, 2 - 2 * kFrame, 1e-6);
  EXPECT_TRUE(h->Find("AdNetwork/AdCard")->activeInHierarchy());
  EXPECT_EQ(h->Get<Text>("AdNetwork/AdCard/Title").text, "Advertisement");
  EXPECT_EQ(h->Get<Text>("AdNetwork/AdCard/Countdown").text, "2");
  // The harness clicks through the screen, so a control that is covered or inactive raises
  // HarnessError. That makes the throw a check of what a player could reach.
  EXPECT_THROW(h->Click("Canvas/Play"), HarnessError) << "the ad covers the screen";
  EXPECT_THROW(h->Click("AdNetwork/AdCard/Close"), HarnessError) << "no close control yet";
  // A click on the card itself counts as a click on the ad and produces the clicked event.
  h->Click("AdNetwork/AdCard");

  // The 2 s length passes here: the reward is paid and the close control appears, but no hidden
  // event comes until the click below.
  h->Seconds(3);
  s = ads->Overlay();
  EXPECT_TRUE(s.showing) << "nothing closes it but the player";
  EXPECT_TRUE(s.closeAllowed);
  EXPECT_EQ(listener->events, (std::vector<std::string>{"displayed", "clicked", "reward"}));
  h->Click("AdNetwork/AdCard/Close");
  h->Frames(1);
  EXPECT_EQ(listener->events,
            (std::vector<std::string>{"displayed", "clicked", "reward", "hidden"}));
  EXPECT_FALSE(h->Find("AdNetwork/AdCard")->activeInHierarchy());
  EXPECT_NO_THROW(h->Click("Canvas/Play"));
}

TEST_F(AdNetworkTest, AnAdClosedEarlyInTheWindowPaysNoReward) {
  ads->SetAutoClose(false);
  Ready();
  ads->QueueOutcome(AdOutcome::Close);
  ads->ShowRewardedAd(kUnit);
  h->Frames(2);
  // With this outcome closing is allowed after two frames, whereas a rewarded ad at the same point
  // still refuses it.
  ASSERT_TRUE(ads->Overlay().closeAllowed);
  h->Click("AdNetwork/AdCard/Close");
  // Waits past the 2 s length of the ad, so a reward paid late would show up in the list.
  h->Seconds(3);
  EXPECT_EQ(listener->events, (std::vector<std::string>{"displayed", "hidden"}));
}

TEST_F(AdNetworkTest, BannerIsOnScreenOnlyWhenCreatedLoadedAndShown) {
  ads->ShowBanner("b");  // not created yet: remembered nowhere
  Ready();
  // Creating the banner also starts its load, as the event below shows without a separate load
  // call. The earlier ShowBanner does not carry over, so the banner stays hidden until it is shown
  // again.
  ads->CreateBanner("b", BannerPosition::BottomCenter);
  ads->SetBannerBackgroundColor("b", Color::Black());
  h->Seconds(0.5);
  EXPECT_EQ(listener->events, std::vector<std::string>{"banner loaded"});
  EXPECT_FALSE(ads->Overlay().bannerShown);
  ads->ShowBanner("b");
  h->Frames(1);
  AdOverlayState s = ads->Overlay();
  EXPECT_TRUE(s.bannerShown);
  EXPECT_EQ(s.bannerPosition, BannerPosition::BottomCenter);
  const Rect strip = h->Get<RectTransform>("AdNetwork/Banner").ScreenRect();
  // The bottom edge lies at y = 0, so screen coordinates grow upwards. One pixel of tolerance
  // absorbs rounding in the layout.
  EXPECT_NEAR(strip.y, 0, 1);
  EXPECT_NEAR(strip.x + strip.width / 2, Screen::width / 2.0, 1);
  ads->HideBanner("b");
  h->Frames(1);
  EXPECT_FALSE(ads->Overlay().bannerShown);
  EXPECT_FALSE(h->Find("AdNetwork/Banner")->activeInHierarchy());
}

TEST_F(AdNetworkTest, HandlersOfGoneComponentsAreSkippedAndAFailingHandlerEndsAlone) {
  GameObject* thrower = GameObject::Create("thrower");
  auto* bad = thrower->AddComponent<Listener>();
  // The second Listener serves just as a living owner. It does not subscribe, so the throwing
  // handler is its single one.
  ads->onSdkInitializedEvent.Add(bad,
                                 [](const SdkConfiguration&) { throw std::runtime_error("boom"); });
  GameObject* gone = GameObject::Create("gone");
  auto* goneListener = gone->AddComponent<Listener>();
  goneListener->Subscribe(*ads);
  // Destroyed after subscribing but before the event fires, which leaves its handlers registered
  // with a dead owner.
  GameObject::Destroy(gone);
  ads->SetSdkKey("k");
  ads->InitializeSdk();
  h->Seconds(1);
  EXPECT_EQ(listener->events, std::vector<std::string>{"init"})
      << "the handler after the failing one ran";
  // The exception is caught by the service and its text is logged behind this prefix.
  EXPECT_TRUE(Debug::Contains("ad event: boom"));
}

TEST_F(AdNetworkTest, TheServiceKeyIsNeverLogged) {
  const std::string key = "secret-key-4711";
  ads->SetSdkKey(key);
  // A failed start and a load without initialisation are both provoked, so the search below covers
  // the records of the failure paths too.
  ads->SetInitOutcome(InitOutcome::Fail);
  ads->InitializeSdk();
  ads->LoadRewardedAd(kUnit);
  h->Seconds(2);
  // Shows that the key really was stored; without this the search could pass because nothing was
  // set.
  EXPECT_TRUE(ads->hasSdkKey());
  for (const LogEntry& e : Debug::Records())
    EXPECT_EQ(e.text.find(key), std::string::npos) << e.text;
}

TEST_F(AdNetworkTest, TheAppOwnsTheServiceAndEveryRunStartsAFreshOne) {
  // Leaves the first service initialised, with an ad loaded and handlers attached, so the checks
  // below would notice anything carried over into the next run.
  Ready();
  h.reset();
  EXPECT_FALSE(AdNetwork::IsAttached());
  EXPECT_THROW(AdNetwork::Get(), NoAdNetwork) << "nothing creates itself on first use";
  HarnessOptions o;
  o.installGame = false;
  o.ads.fillRate = 0.25;
  h = std::make_unique<Harness>(std::move(o));
  AdNetwork& again = AdNetwork::Get();
  EXPECT_FALSE(again.IsInitialized());
  EXPECT_FALSE(again.IsRewardedAdReady(kUnit));
  EXPECT_EQ(again.initializeCount(), 0);
  EXPECT_EQ(again.onSdkInitializedEvent.size(), 0u);
  EXPECT_DOUBLE_EQ(again.settings().fillRate, 0.25) << "the run's own settings";
  ASSERT_NE(h->Find("AdNetwork/AdCard"), nullptr) << "the app built the overlay";
  again.SetSdkKey("k");
  again.InitializeSdk();
  // One second covers the default delay of these options, since initDelay is not set here.
  h->Seconds(1);
  EXPECT_TRUE(again.IsInitialized()) << "the new engine drives the service";

  h.reset();
  // The options were moved from when the last harness was built, so they are replaced by fresh
  // defaults before being filled again.
  o = {};
  o.installGame = false;
  o.adNetwork = false;
  h = std::make_unique<Harness>(std::move(o));
  EXPECT_THROW(AdNetwork::Get(), NoAdNetwork);
  EXPECT_EQ(h->Find("AdNetwork"), nullptr);
}

// The stand-in speaks the game's words, handed over by the app: none of its own.
TEST_F(AdNetworkTest, RewardsAndAdRecordsCarryTheGamesNames) {
  std::vector<std::pair<Reward, AdInfo>> rewards;
  // Copies both records out of the callback, so they can be checked after the ad has ended.
  listener->ads_reward = [&](const Reward& r, const AdInfo& i) { rewards.push_back({r, i}); };
  Ready();
  ads->ShowRewardedAd(kUnit);
  h->Seconds(3);
  ASSERT_EQ(rewards.size(), 1u);
  EXPECT_EQ(rewards[0].first.label, "coins");
  EXPECT_EQ(rewards[0].first.amount, 1);
  EXPECT_EQ(rewards[0].second.networkName, "Arrowsong House Ads");
  EXPECT_EQ(rewards[0].second.creativeIdentifier, "house-REWARDED");

  // Built directly and not attached, so AdNetwork::Get still returns the app's own service below.
  AdNetwork plain;
  EXPECT_EQ(plain.identity().rewardLabel, "") << "a bare stand-in has no game words";
  EXPECT_FALSE(AdNetwork::Get().identity().rewardLabel.empty());
}

}  // namespace
}  // namespace arrowsong
