#pragma once
// The advertising mediation stand-in: banner, interstitial and rewarded formats with the operations
// and events of a real mediation service, running locally so the whole game flow works offline.
//
// It behaves like the real thing: initialisation completes (or fails) after a delay, loads succeed
// or fail after a latency at a fill rate, a shown full-screen ad covers the screen until it is
// closed and then reports hidden, a rewarded ad reports its reward after its watch time. Every
// event is delivered on the main thread at the start of a frame, never inside the call that caused
// it. All of its timing is real time (the virtual clock headless), so a paused game does not stop
// an ad.
//
// Headless an ad plays out and closes by itself; in the window the player closes it with the close
// control of the overlay, which appears once closing is allowed. Tests script the outcomes.
//
// The service key is kept only to be checked for presence; it is never logged or exposed.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace arrowsong {

// Where a banner sits: nine screen anchors, numbered as the game's settings store them.
enum class BannerPosition {
  TopLeft = 0,
  TopCenter = 1,
  TopRight = 2,
  Centered = 3,
  CenterLeft = 4,
  CenterRight = 5,
  BottomLeft = 6,
  BottomCenter = 7,
  BottomRight = 8,
};
// The anchor of a position as a point of the screen, (0,0) lower-left to (1,1) upper-right.
Vec2 BannerAnchor(BannerPosition position);

enum class AdFormat { Banner, Interstitial, Rewarded };
const char* AdFormatName(AdFormat format);

// What the service reports with its initialised event.
struct SdkConfiguration {
  bool isSuccessfullyInitialized = false;
  std::string consentDialogState = "Unknown";
  std::string countryCode;
};

// The ad record carried by format events.
struct AdInfo {
  std::string adUnitIdentifier;
  std::string adFormat;
  std::string networkName;
  std::string networkPlacement;
  std::string placement;
  std::string creativeIdentifier;
  double revenue = 0;
  // Chosen for this player from what is known of them; false: a general (non-personalised) ad,
  // the only kind served to a player who has not consented.
  bool personalised = true;
};

struct ErrorInfo {
  int code = 0;
  std::string message;
  std::string details;
};

struct Reward {
  std::string label;
  int amount = 0;
};

// Error codes the stand-in reports.
namespace ad_errors {
inline constexpr int kNoFill = 204;
inline constexpr int kNotInitialized = -5201;
inline constexpr int kNotReady = -5602;
inline constexpr int kDisplayFailed = -4205;
inline constexpr int kAlreadyShowing = -23;
}  // namespace ad_errors

// One event of the service. A handler belongs to a component and is held through a Ref: once the
// component is gone (its scene was unloaded) the handler is skipped instead of dangling. An
// exception in a handler ends that handler only and is logged against its component.
template <class... Args>
class AdEvent {
 public:
  using Handler = std::function<void(const Args&...)>;

  void Add(Component* target, Handler handler) {
    handlers_.push_back({Ref<Component>(target), std::move(handler)});
  }
  template <class T>
  void Add(T* target, void (T::*method)(const Args&...)) {
    Add(target, [target, method](const Args&... args) { (target->*method)(args...); });
  }
  void Clear() { handlers_.clear(); }
  size_t size() const { return handlers_.size(); }

  void Invoke(const Args&... args) const {
    // Handlers added while the event runs wait for the next one.
    const size_t n = handlers_.size();
    for (size_t i = 0; i < n; ++i) {
      const Entry& e = handlers_[i];
      Component* c = e.target.get();
      if (!c) continue;
      Handler h = e.handler;  // the list may grow inside the call
      Engine::Guard(c, "ad event", [&] { h(args...); });
    }
  }

 private:
  struct Entry {
    Ref<Component> target;
    Handler handler;
  };
  std::vector<Entry> handlers_;
};

using AdInfoEvent = AdEvent<std::string, AdInfo>;
using AdErrorEvent = AdEvent<std::string, ErrorInfo>;
using AdDisplayErrorEvent = AdEvent<std::string, ErrorInfo, AdInfo>;
using AdRewardEvent = AdEvent<std::string, Reward, AdInfo>;

struct BannerEvents {
  AdInfoEvent onAdLoadedEvent;
  AdErrorEvent onAdLoadFailedEvent;
  AdInfoEvent onAdClickedEvent;
  AdInfoEvent onAdRevenuePaidEvent;
  AdInfoEvent onAdExpandedEvent;
  AdInfoEvent onAdCollapsedEvent;
};

struct InterstitialEvents {
  AdInfoEvent onAdLoadedEvent;
  AdErrorEvent onAdLoadFailedEvent;
  AdInfoEvent onAdDisplayedEvent;
  AdInfoEvent onAdClickedEvent;
  AdInfoEvent onAdHiddenEvent;
  AdDisplayErrorEvent onAdDisplayFailedEvent;
};

struct RewardedEvents {
  AdInfoEvent onAdLoadedEvent;
  AdErrorEvent onAdLoadFailedEvent;
  AdInfoEvent onAdDisplayedEvent;
  AdInfoEvent onAdClickedEvent;
  AdInfoEvent onAdRevenuePaidEvent;
  AdInfoEvent onAdHiddenEvent;
  AdDisplayErrorEvent onAdDisplayFailedEvent;
  AdRewardEvent onAdReceivedRewardEvent;
};

// Tuning of the stand-in (command line: --ads fill=0.9,init=0.5,length=5).
struct AdSettings {
  double fillRate = 1.0;     // chance that a load finds an ad, 0..1
  double initDelay = 0.5;    // seconds until the initialised event
  double loadLatency = 0.5;  // seconds until a load reports
  double adLength = 5.0;     // seconds a full-screen ad plays; a rewarded ad rewards at its end
  // Headless the ad closes itself when it ends; in the window the player closes it.
  bool autoClose = true;
  uint64_t seed = 1;  // the fill draws, separate from the game's random numbers
};

// How the house ads name themselves and their reward: the game's own words, which it hands over
// when it builds the service.
struct AdIdentity {
  std::string networkName;
  std::string creativePrefix;  // a creative is named by this and its format, "prefixREWARDED"
  std::string rewardLabel;
};

// How the next shown full-screen ad ends.
enum class AdOutcome {
  Reward,       // watched to the end (a rewarded ad reports its reward), then closed
  Close,        // closed early: no reward
  FailDisplay,  // the ad fails to display
  RewardTwice,  // the reward is reported twice, then closed
};

enum class InitOutcome { Success, Fail, Never };

// What the overlay shows, for whoever draws it.
struct AdOverlayState {
  bool showing = false;  // a full-screen ad covers the screen
  AdFormat format = AdFormat::Interstitial;
  std::string adUnitId;
  double secondsLeft = 0;     // until the ad ends
  bool closeAllowed = false;  // the close control is offered
  bool personalised = true;   // the showing ad is chosen for this player
  bool bannerShown = false;   // a loaded banner is on screen
  BannerPosition bannerPosition = BannerPosition::TopLeft;
  Color bannerColor = Color::Black();
};

// Asked for the ad service while the app has none attached.
class NoAdNetwork : public std::logic_error {
 public:
  NoAdNetwork() : std::logic_error("no ad service is attached to the running app") {}
};

class AdNetwork final : public FrameService {
 public:
  explicit AdNetwork(AdIdentity identity = {}, const AdSettings& settings = {});
  ~AdNetwork() override;
  AdNetwork(const AdNetwork&) = delete;
  AdNetwork& operator=(const AdNetwork&) = delete;

  // The service the app attached, for the game's call sites. Throws NoAdNetwork when there is none.
  static AdNetwork& Get();
  static bool IsAttached() { return attached_ != nullptr; }

  // The app's wiring: the engine drives the service's events once a frame, and Get() returns it.
  // One service is attached at a time; Detach undoes both (the destructor detaches too).
  void Attach(Engine& engine);
  void Detach();

  // ---- configuration and scripting ----
  void Configure(const AdSettings& settings);
  const AdSettings& settings() const { return settings_; }
  const AdIdentity& identity() const { return identity_; }
  void SetFillRate(double fillRate);
  void SetAutoClose(bool autoClose) { settings_.autoClose = autoClose; }
  void QueueOutcome(AdOutcome outcome) { outcomes_.push_back(outcome); }
  void SetInitOutcome(InitOutcome outcome) { initOutcome_ = outcome; }

  // ---- the service's operations ----
  AdEvent<SdkConfiguration> onSdkInitializedEvent;
  BannerEvents banner;
  InterstitialEvents interstitial;
  RewardedEvents rewarded;

  void SetSdkKey(const std::string& key);
  // Whether the player consents to ads chosen from what is known of them. Without consent every
  // ad served from then on is a general one, and its info says so. Until told, the service
  // assumes consent.
  void SetHasUserConsent(bool consent);
  bool hasUserConsent() const { return userConsent_; }
  // Initialises with no list of ad units. A second call while initialising or initialised is
  // ignored, as a real service does.
  void InitializeSdk();
  bool IsInitialized() const { return initialized_; }

  void CreateBanner(const std::string& adUnitId, BannerPosition position);
  void SetBannerBackgroundColor(const std::string& adUnitId, Color color);
  void ShowBanner(const std::string& adUnitId);
  void HideBanner(const std::string& adUnitId);

  void LoadInterstitial(const std::string& adUnitId);
  bool IsInterstitialReady(const std::string& adUnitId) const;
  void ShowInterstitial(const std::string& adUnitId);

  void LoadRewardedAd(const std::string& adUnitId);
  bool IsRewardedAdReady(const std::string& adUnitId) const;
  void ShowRewardedAd(const std::string& adUnitId);

  // The player closes the showing ad (the overlay's close control). Ignored while closing is not
  // allowed. Closing a rewarded ad before its end forfeits the reward.
  void CloseAd();
  // The player taps the showing ad or the banner.
  void ClickAd();

  // ---- what tests and the overlay read ----
  AdOverlayState Overlay() const;
  bool hasSdkKey() const { return !sdkKey_.empty(); }
  int sdkKeySetCount() const { return sdkKeySetCount_; }
  int initializeCount() const { return initializeCount_; }
  struct LoadRequest {
    AdFormat format;
    std::string adUnitId;
    double time;  // real seconds
  };
  const std::vector<LoadRequest>& loadRequests() const { return loadRequests_; }
  int showCount(AdFormat format) const;
  bool bannerExists(const std::string& adUnitId) const { return banners_.count(adUnitId) > 0; }
  // Show and hide requests for banners, in order, including ones for banners that do not exist.
  const std::vector<std::pair<std::string, bool>>& bannerRequests() const {
    return bannerRequests_;
  }

  void BeginFrame() override;

 private:
  enum class SlotState { Idle, Loading, Ready, Showing };
  struct Slot {
    SlotState state = SlotState::Idle;
  };
  struct Showing {
    bool active = false;
    AdFormat format = AdFormat::Interstitial;
    std::string adUnitId;
    AdOutcome outcome = AdOutcome::Reward;
    double start = 0, end = 0;
    bool rewarded = false;
    uint64_t token = 0;  // tells stale timed steps of an earlier ad apart
    bool personalised = true;
  };
  struct BannerSlot {
    BannerPosition position = BannerPosition::TopLeft;
    Color color = Color::Black();
    bool loaded = false;
    bool shown = false;
  };
  struct Pending {
    double due;
    uint64_t seq;
    std::function<void()> run;
  };

  double Now() const;
  void Post(double delay, std::function<void()> run);
  AdInfo InfoFor(AdFormat format, const std::string& adUnitId) const;
  void Load(AdFormat format, const std::string& adUnitId);
  void LoadBanner(const std::string& adUnitId);
  void Show(AdFormat format, const std::string& adUnitId);
  void FinishShowing(uint64_t token);
  // The ad has left the screen: its slot is free and the hidden event goes out.
  void ReportHidden(AdFormat format, const std::string& id);
  void ReportReward(uint64_t token, int times);
  std::map<std::string, Slot>& SlotsOf(AdFormat format);
  const std::map<std::string, Slot>& SlotsOf(AdFormat format) const;

  static inline AdNetwork* attached_ = nullptr;

  AdIdentity identity_;
  AdSettings settings_;
  std::deque<AdOutcome> outcomes_;
  InitOutcome initOutcome_ = InitOutcome::Success;
  std::mt19937_64 rng_{1};

  Engine* engine_ = nullptr;
  std::string sdkKey_;
  bool userConsent_ = true;
  int sdkKeySetCount_ = 0;
  int initializeCount_ = 0;
  bool initializing_ = false, initialized_ = false;
  std::map<std::string, Slot> interstitials_, rewardeds_;
  std::map<std::string, BannerSlot> banners_;
  Showing showing_;
  uint64_t nextToken_ = 1;
  std::vector<Pending> pending_;
  uint64_t seq_ = 0;
  std::vector<LoadRequest> loadRequests_;
  std::map<AdFormat, int> shows_;
  std::vector<std::pair<std::string, bool>> bannerRequests_;
};

// The overlay that draws `network` (the "Advertisement" card with its countdown and close control,
// and the banner strip) on an object named "AdNetwork" kept across scene loads. The app builds it
// next to the service; the service must outlive it.
GameObject* BuildAdOverlay(AdNetwork& network);

}  // namespace arrowsong
