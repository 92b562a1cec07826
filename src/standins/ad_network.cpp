/*
 * Simulates an ad service in-process: settings, a seeded random generator and a queue of scripted
 * outcomes decide what loads and how each ad ends. A request changes state at once and posts a
 * callback with a due time; BeginFrame later runs the due callbacks, which raise the events. A
 * full-screen unit's slot goes from Idle through Loading, Ready and Showing back to Idle, and
 * showing_ describes the one ad on screen. The overlay keeps no ad state of its own: it polls
 * Overlay() and returns taps through CloseAd and ClickAd.
 */
#include "standins/ad_network.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {
namespace {

// A failed banner refreshes on its own after this long, as mediation banners do.
constexpr double kBannerRetrySeconds = 10.0;
// A closed-early ad (scripted) ends at this fraction of its length.
constexpr double kEarlyCloseFraction = 0.5;
// Slack for floating-point rounding when times are compared, so that a moment reached to within a
// billionth of a second counts as reached.
constexpr double kTimeEpsilon = 1e-9;
constexpr int kRewardAmount = 1;
constexpr float kBannerHeight = 50;
// A std::string, not a literal: g++ 12 warns falsely (-Wrestrict) on assigning a one-letter
// literal.
const std::string kCloseLabel = "X";
constexpr const char* kGeneralAdLabel = "Not personalised";
constexpr float kBannerWidth = 320;

// The overlay: an "Advertisement" card with a countdown and a close control over the whole screen,
// and a banner strip at its anchor. It lives on an object kept across scene loads and draws from
// the service's state, headless and in the window alike.
class AdOverlay final : public Component {
 public:
  AdNetwork* network = nullptr;  // set as it is built; outlives the overlay

  // Builds the whole tree once, card and strip both switched off; from then on Refresh only
  // toggles and updates its parts. Nothing here reads `network`, which BuildAdOverlay assigns
  // after adding the component.
  void Awake() override {
    Transform* root = &transform();
    root->gameObject()->AddComponent<RectTransform>();
    canvas_ = root->gameObject()->AddComponent<Canvas>();
    canvas_->sortingOrder = 1000;

    card_ = GameObject::Create("AdCard", root);
    card_->AddComponent<RectTransform>()->Stretch();
    card_->AddComponent<Image>()->color = Color::Rgb(0x101820);
    Button* cardButton = card_->AddComponent<Button>();
    cardButton->onClick.Add(Binding(this, &AdOverlay::OnClick));
    cardButton->focusable = false;  // the ad itself is for a tap; keys reach only the close
    auto* title = GameObject::Create("Title", &card_->transform);
    title->AddComponent<RectTransform>()->At({0.5f, 0.6f}, {0, 0}, {480, 80});
    auto* titleText = title->AddComponent<Text>();
    titleText->text = "Advertisement";
    titleText->fontSize = 44;
    titleText->bold = true;
    auto* countdown = GameObject::Create("Countdown", &card_->transform);
    countdown->AddComponent<RectTransform>()->At({0.5f, 0.5f}, {0, 0}, {480, 60});
    countdown_ = countdown->AddComponent<Text>();
    countdown_->fontSize = 30;
    // Said only of a general ad: a personalised one looks as it always has.
    auto* kind = GameObject::Create("Kind", &card_->transform);
    kind->AddComponent<RectTransform>()->At({0.5f, 0.6f}, {0, -60}, {480, 40});
    kind_ = kind->AddComponent<Text>();
    kind_->text = kGeneralAdLabel;
    kind_->fontSize = 24;
    close_ = GameObject::Create("Close", &card_->transform);
    close_->AddComponent<RectTransform>()->At({1, 1}, {-60, -60}, {90, 90});
    close_->AddComponent<Image>()->color = Color::Rgb(0x303a44);
    auto* closeLabel = GameObject::Create("Label", &close_->transform);
    closeLabel->AddComponent<RectTransform>()->Stretch();
    closeLabel->AddComponent<Text>()->text = kCloseLabel;
    Button* close = close_->AddComponent<Button>();
    close->onClick.Add(Binding(this, &AdOverlay::OnClose));
    // Over everything while it shows: the close, once offered, has the focus, and going back
    // closes too.
    auto* focus = card_->AddComponent<FocusScope>();
    focus->MainIsFirstOf({Ref<Button>(close)});
    focus->BackIsClickOf(close);

    bannerStrip_ = GameObject::Create("Banner", root);
    bannerRect_ = bannerStrip_->AddComponent<RectTransform>();
    bannerImage_ = bannerStrip_->AddComponent<Image>();
    // The strip never takes the game's touches: screens are laid out without room for it.
    bannerImage_->raycastTarget = false;
    auto* bannerLabel = GameObject::Create("Label", &bannerStrip_->transform);
    bannerLabel->AddComponent<RectTransform>()->Stretch();
    auto* label = bannerLabel->AddComponent<Text>();
    label->text = "Advertisement";
    label->fontSize = 20;

    card_->SetActive(false);
    bannerStrip_->SetActive(false);
    canvas_->Layout();
  }

  void Update() override { Refresh(); }
  void OnClose() { network->CloseAd(); }
  void OnClick() { network->ClickAd(); }

  // Copies the service's state onto the tree. SetActive is called only where the wanted state
  // differs from the current one, so an unchanged frame switches nothing.
  void Refresh() {
    const AdOverlayState s = network->Overlay();
    if (card_->activeSelf() != s.showing) card_->SetActive(s.showing);
    if (s.showing) {
      // Rounds up, so 4.2 seconds left reads 5 and the count reaches 1 before it goes blank.
      // Taking off the epsilon first keeps 3.0000000001 from reading 4.
      const int left = static_cast<int>(std::ceil(s.secondsLeft - kTimeEpsilon));
      countdown_->text = left > 0 ? std::to_string(left) : std::string();
      if (close_->activeSelf() != s.closeAllowed) close_->SetActive(s.closeAllowed);
      // The label's state must be the opposite of `personalised`; when the two are equal it is
      // wrong and gets flipped.
      if (kind_->gameObject()->activeSelf() == s.personalised)
        kind_->gameObject()->SetActive(!s.personalised);
    }
    if (bannerStrip_->activeSelf() != s.bannerShown) bannerStrip_->SetActive(s.bannerShown);
    if (s.bannerShown) {
      const Vec2 a = BannerAnchor(s.bannerPosition);
      // Anchor and pivot share one point, so the strip sits flush with its edge or corner: for
      // BottomRight, (1, 0), its own bottom-right corner lies on the screen's.
      bannerRect_->anchorMin = bannerRect_->anchorMax = a;
      bannerRect_->pivot = a;
      bannerRect_->anchoredPosition = {0, 0};
      bannerRect_->sizeDelta = {kBannerWidth, kBannerHeight};
      bannerImage_->color = s.bannerColor;
      // The layout is redone only when the anchor moves, not on each frame the banner is up.
      if (a != placedAt_) {
        placedAt_ = a;
        canvas_->Layout();
      }
    }
  }

 private:
  // Raw pointers into the tree that Awake builds under this component's own object; they are null
  // until Awake has run.
  Canvas* canvas_ = nullptr;
  GameObject* card_ = nullptr;
  GameObject* close_ = nullptr;
  GameObject* bannerStrip_ = nullptr;
  RectTransform* bannerRect_ = nullptr;
  Image* bannerImage_ = nullptr;
  Text* countdown_ = nullptr;
  Text* kind_ = nullptr;
  // Outside the 0 to 1 range that BannerAnchor returns, so the first banner shown always triggers
  // a layout.
  Vec2 placedAt_{-1, -1};
};

}  // namespace

// Maps a position to a normalised screen point: x runs from 0 at the left to 1 at the right, y
// from 0 at the bottom to 1 at the top.
Vec2 BannerAnchor(BannerPosition p) {
  switch (p) {
    case BannerPosition::TopLeft: return {0, 1};
    case BannerPosition::TopCenter: return {0.5f, 1};
    case BannerPosition::TopRight: return {1, 1};
    case BannerPosition::Centered: return {0.5f, 0.5f};
    case BannerPosition::CenterLeft: return {0, 0.5f};
    case BannerPosition::CenterRight: return {1, 0.5f};
    case BannerPosition::BottomLeft: return {0, 0};
    case BannerPosition::BottomCenter: return {0.5f, 0};
    case BannerPosition::BottomRight: return {1, 0};
  }
  // Reached only by a value outside the enum, which is treated as TopLeft.
  return {0, 1};
}

// The name goes into AdInfo both as the format and as the tail of the creative id: the prefix
// "house-" gives "house-REWARDED" for a rewarded ad.
const char* AdFormatName(AdFormat f) {
  switch (f) {
    case AdFormat::Banner: return "BANNER";
    case AdFormat::Interstitial: return "INTER";
    case AdFormat::Rewarded: return "REWARDED";
  }
  return "";
}

AdNetwork::AdNetwork(AdIdentity identity, const AdSettings& settings)
    : identity_(std::move(identity)) {
  Configure(settings);
}

// Clears attached_ as well, so a later Get throws instead of returning a destroyed service.
AdNetwork::~AdNetwork() { Detach(); }

// Throws when no service is attached. Code that may run without one asks IsAttached first, as
// consent::TellAdService does.
AdNetwork& AdNetwork::Get() {
  if (!attached_) throw NoAdNetwork();
  return *attached_;
}

void AdNetwork::Attach(Engine& engine) {
  // One service at a time may be attached. Attaching the same one again is allowed: the Detach
  // below first drops its earlier registration, so no engine keeps it twice.
  if (attached_ && attached_ != this) throw std::logic_error("another ad service is attached");
  Detach();
  engine_ = &engine;
  engine.AddService(this);
  attached_ = this;
}

// Can be called repeatedly: both pointers are cleared, and attached_ is left alone when it names
// another service.
void AdNetwork::Detach() {
  // The engine may already be gone (it is torn down first, so OnDestroy hooks still reach us).
  if (engine_ && Engine::Exists() && &Engine::Get() == engine_) engine_->RemoveService(this);
  engine_ = nullptr;
  if (attached_ == this) attached_ = nullptr;
}

GameObject* BuildAdOverlay(AdNetwork& network) {
  GameObject* o = GameObject::Create("AdNetwork");
  GameObject::DontDestroyOnLoad(o);
  o->AddComponent<AdOverlay>()->network = &network;
  return o;
}

// Reseeds the generator, so the same seed followed by the same order of requests gives the same
// fills. SetFillRate changes the rate without restarting that sequence.
void AdNetwork::Configure(const AdSettings& settings) {
  settings_ = settings;
  settings_.fillRate = std::clamp(settings_.fillRate, 0.0, 1.0);
  rng_.seed(settings_.seed);
}

void AdNetwork::SetFillRate(double fillRate) {
  settings_.fillRate = std::clamp(fillRate, 0.0, 1.0);
}

double AdNetwork::Now() const { return Time::realtimeSinceStartup; }

// Queues a callback for BeginFrame; a negative delay counts as zero. Even a zero delay waits for a
// later BeginFrame, and seq_ keeps callbacks with equal due times in the order they were posted.
void AdNetwork::Post(double delay, std::function<void()> run) {
  pending_.push_back({Now() + std::max(0.0, delay), seq_++, std::move(run)});
}

// Runs the due callbacks one at a time, earliest due time first and ties by sequence number: due
// 0.5 runs before due 1.0, and of two due at 1.0, number 7 runs before number 9.
void AdNetwork::BeginFrame() {
  // Only what was posted before this frame began, so an event never arrives inside the frame
  // whose call caused it.
  const uint64_t limit = seq_;
  const double now = Now() + kTimeEpsilon;
  for (;;) {
    // Searched afresh on each pass because the callback just run may have added entries.
    auto it = pending_.end();
    for (auto p = pending_.begin(); p != pending_.end(); ++p)
      if (p->seq < limit && p->due <= now &&
          (it == pending_.end() || p->due < it->due || (p->due == it->due && p->seq < it->seq)))
        it = p;
    if (it == pending_.end()) break;
    // Moved out and erased before the call: the callback may Post, and growing pending_ could
    // invalidate the iterator and the function while it runs.
    std::function<void()> run = std::move(it->run);
    pending_.erase(it);
    run();
  }
}

// Reads the consent as it stands at the time of the call, so an info built later for the same ad
// can differ after the player changes the answer.
AdInfo AdNetwork::InfoFor(AdFormat format, const std::string& adUnitId) const {
  AdInfo info;
  info.adUnitIdentifier = adUnitId;
  info.adFormat = AdFormatName(format);
  info.networkName = identity_.networkName;
  info.networkPlacement = adUnitId;
  info.creativeIdentifier = identity_.creativePrefix + AdFormatName(format);
  info.revenue = 0;
  info.personalised = userConsent_;
  return info;
}

// ---- start-up ----

void AdNetwork::SetHasUserConsent(bool consent) {
  // Logged only on a change, since callers pass the same answer again at start-up.
  if (consent != userConsent_)
    Debug::Log(consent ? "Ads: personalised, with the player's consent"
                       : "Ads: general ones only, without the player's consent");
  userConsent_ = consent;
}

void AdNetwork::SetSdkKey(const std::string& key) {
  sdkKey_ = key;
  ++sdkKeySetCount_;
}

// Counts every call, but starts nothing while a start is under way or once one has succeeded.
// After a failed start both flags are false, so another call tries again.
void AdNetwork::InitializeSdk() {
  ++initializeCount_;
  if (initializing_ || initialized_) return;
  initializing_ = true;
  if (sdkKey_.empty()) Debug::LogWarning("Ad service: initialising without a service key");
  // With this outcome initializing_ stays true and no event is posted: listeners hear nothing and
  // later calls return early.
  if (initOutcome_ == InitOutcome::Never) return;
  // An empty key turns even a scripted success into a failure. The event is still sent, with
  // isSuccessfullyInitialized false.
  const bool success = initOutcome_ == InitOutcome::Success && !sdkKey_.empty();
  Post(settings_.initDelay, [this, success] {
    initializing_ = false;
    // Set before the event goes out, so a handler that loads an ad at once finds the service
    // initialised.
    initialized_ = success;
    SdkConfiguration config;
    config.isSuccessfullyInitialized = success;
    onSdkInitializedEvent.Invoke(config);
  });
}

// ---- full-screen formats ----

std::map<std::string, AdNetwork::Slot>& AdNetwork::SlotsOf(AdFormat f) {
  // Everything but Rewarded lands in the interstitial map. Banners have their own map, so the
  // Banner format must not be passed here.
  return f == AdFormat::Rewarded ? rewardeds_ : interstitials_;
}
const std::map<std::string, AdNetwork::Slot>& AdNetwork::SlotsOf(AdFormat f) const {
  return f == AdFormat::Rewarded ? rewardeds_ : interstitials_;
}

// Requests one full-screen ad. The outcome is settled now and carried in the callback, so a later
// change of fill rate does not affect a load already under way.
void AdNetwork::Load(AdFormat format, const std::string& adUnitId) {
  loadRequests_.push_back({format, adUnitId, Now()});
  Slot& slot = SlotsOf(format)[adUnitId];
  // A load already under way or an ad already waiting answers for this request too.
  if (slot.state != SlotState::Idle) return;
  slot.state = SlotState::Loading;
  ErrorInfo error;
  bool filled = false;
  if (!initialized_) {
    error = {ad_errors::kNotInitialized, "The service is not initialised", ""};
  } else {
    // The draw lies from 0 up to but not including 1: a rate of 0 never fills, a rate of 1 always
    // does, and 0.25 fills about one load in four. An uninitialised service takes no draw, which
    // leaves the random sequence where it was.
    filled = std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < settings_.fillRate;
    if (!filled) error = {ad_errors::kNoFill, "No fill", "No ad is available for " + adUnitId};
  }
  Post(settings_.loadLatency, [this, format, adUnitId, filled, error] {
    Slot& s = SlotsOf(format)[adUnitId];
    if (s.state != SlotState::Loading) return;
    // Changed before the event is raised, so a failure handler can call Load again at once and
    // find the slot Idle.
    s.state = filled ? SlotState::Ready : SlotState::Idle;
    if (format == AdFormat::Rewarded) {
      if (filled)
        rewarded.onAdLoadedEvent.Invoke(adUnitId, InfoFor(format, adUnitId));
      else
        rewarded.onAdLoadFailedEvent.Invoke(adUnitId, error);
    } else {
      if (filled)
        interstitial.onAdLoadedEvent.Invoke(adUnitId, InfoFor(format, adUnitId));
      else
        interstitial.onAdLoadFailedEvent.Invoke(adUnitId, error);
    }
  });
}

void AdNetwork::Show(AdFormat format, const std::string& adUnitId) {
  // Counts requests, including those that fail below.
  shows_[format]++;
  Slot& slot = SlotsOf(format)[adUnitId];
  const AdInfo info = InfoFor(format, adUnitId);
  // Reports a failure on a later frame, so the caller of Show never gets the event inside its own
  // call.
  auto failDisplay = [this, format, adUnitId, info](ErrorInfo error) {
    Post(0, [this, format, adUnitId, info, error] {
      if (format == AdFormat::Rewarded)
        rewarded.onAdDisplayFailedEvent.Invoke(adUnitId, error, info);
      else
        interstitial.onAdDisplayFailedEvent.Invoke(adUnitId, error, info);
    });
  };
  if (slot.state != SlotState::Ready) {
    failDisplay({ad_errors::kNotReady, "No ad is ready", ""});
    return;
  }
  // The slot stays Ready here: this ad is not spent and can be shown once the other has gone.
  if (showing_.active) {
    failDisplay({ad_errors::kAlreadyShowing, "Another ad is showing", ""});
    return;
  }
  // Taken from the script only after both checks, so a refused show uses up no scripted outcome.
  // With the script empty, the ad plays in full and rewards.
  const AdOutcome outcome = outcomes_.empty() ? AdOutcome::Reward : outcomes_.front();
  if (!outcomes_.empty()) outcomes_.pop_front();
  if (outcome == AdOutcome::FailDisplay) {
    slot.state = SlotState::Idle;  // the ad is spent
    failDisplay({ad_errors::kDisplayFailed, "The ad failed to display", ""});
    return;
  }
  slot.state = SlotState::Showing;
  // Identifies this one showing. The callbacks posted below carry it, so those left over from an
  // ad already closed cannot touch the next one.
  const uint64_t token = nextToken_++;
  // The end time and the consent are fixed here. With an adLength of 5, an ad begun at 12.0 ends
  // at 17.0, and at 14.2 it has 2.8 seconds left. A change of consent during the ad does not alter
  // its card.
  showing_ = {true,  format, adUnitId,         outcome, Now(), Now() + settings_.adLength,
              false, token,  info.personalised};
  Post(0, [this, format, adUnitId, info] {
    if (format == AdFormat::Rewarded) {
      rewarded.onAdDisplayedEvent.Invoke(adUnitId, info);
      // An impression is paid for as it is displayed (house ads pay nothing).
      rewarded.onAdRevenuePaidEvent.Invoke(adUnitId, info);
    } else {
      interstitial.onAdDisplayedEvent.Invoke(adUnitId, info);
    }
  });
  // A scripted early close posts no reward. With autoClose an ad of 6 seconds ends after 3;
  // without it the ad stays up until CloseAd.
  if (outcome == AdOutcome::Close) {
    if (settings_.autoClose)
      Post(settings_.adLength * kEarlyCloseFraction, [this, token] { FinishShowing(token); });
    return;
  }
  const int times = outcome == AdOutcome::RewardTwice ? 2 : 1;
  // The reward is reported before the ad is hidden, so a listener hears of it first. Without
  // autoClose the ad then waits for CloseAd.
  Post(settings_.adLength, [this, token, times] {
    ReportReward(token, times);
    if (settings_.autoClose) FinishShowing(token);
  });
}

void AdNetwork::ReportReward(uint64_t token, int times) {
  if (!showing_.active || showing_.token != token) return;
  // Set for an interstitial too, where it means only that the ad has played out and may be closed;
  // the reward events below are for rewarded ads alone.
  showing_.rewarded = true;
  if (showing_.format != AdFormat::Rewarded) return;
  // Copied so that the id stays valid if a handler changes showing_ during the loop.
  const std::string id = showing_.adUnitId;
  const AdInfo info = InfoFor(AdFormat::Rewarded, id);
  for (int i = 0; i < times; ++i)
    rewarded.onAdReceivedRewardEvent.Invoke(id, Reward{identity_.rewardLabel, kRewardAmount}, info);
}

void AdNetwork::FinishShowing(uint64_t token) {
  // Does nothing if CloseAd got there first, or if a newer ad with another token is on screen by
  // now.
  if (!showing_.active || showing_.token != token) return;
  const AdFormat format = showing_.format;
  const std::string id = showing_.adUnitId;
  // Cleared before the hidden event, so a handler may show another ready ad at once without
  // meeting kAlreadyShowing.
  showing_ = {};
  ReportHidden(format, id);
}

void AdNetwork::ReportHidden(AdFormat format, const std::string& id) {
  // The slot must be Idle before the event: InterstitialManager requests its next ad from the
  // hidden handler, and Load ignores a slot that is still Showing.
  SlotsOf(format)[id].state = SlotState::Idle;
  const AdInfo info = InfoFor(format, id);
  if (format == AdFormat::Rewarded)
    rewarded.onAdHiddenEvent.Invoke(id, info);
  else
    interstitial.onAdHiddenEvent.Invoke(id, info);
}

// Handles the overlay's close control. A call with no ad up, or before closing is allowed, has no
// effect.
void AdNetwork::CloseAd() {
  if (!showing_.active) return;
  const AdOverlayState s = Overlay();
  if (!s.closeAllowed) return;
  // The ad leaves the screen now; the hidden event arrives at the start of the next frame.
  const AdFormat format = showing_.format;
  const std::string id = showing_.adUnitId;
  // Only the flag is dropped, which also disarms the callbacks waiting on this token. The slot
  // stays Showing until ReportHidden runs, so a Load for this unit before then is ignored.
  showing_.active = false;
  Post(0, [this, format, id] { ReportHidden(format, id); });
}

// Gives the click to the full-screen ad if one is up, otherwise to the first banner that is both
// shown and loaded, the same one Overlay picks.
void AdNetwork::ClickAd() {
  if (showing_.active) {
    // Copied now because the ad may be gone by the time the callback runs.
    const std::string id = showing_.adUnitId;
    const AdFormat format = showing_.format;
    Post(0, [this, format, id] {
      if (format == AdFormat::Rewarded)
        rewarded.onAdClickedEvent.Invoke(id, InfoFor(format, id));
      else
        interstitial.onAdClickedEvent.Invoke(id, InfoFor(format, id));
    });
    return;
  }
  for (const auto& [id, b] : banners_)
    if (b.shown && b.loaded) {
      const std::string unit = id;
      Post(0,
           [this, unit] { banner.onAdClickedEvent.Invoke(unit, InfoFor(AdFormat::Banner, unit)); });
      return;
    }
}

void AdNetwork::LoadInterstitial(const std::string& adUnitId) {
  Load(AdFormat::Interstitial, adUnitId);
}
void AdNetwork::LoadRewardedAd(const std::string& adUnitId) { Load(AdFormat::Rewarded, adUnitId); }

bool AdNetwork::IsInterstitialReady(const std::string& adUnitId) const {
  // Looks the unit up with find, so asking about an unknown one returns false without creating a
  // slot.
  auto it = interstitials_.find(adUnitId);
  return it != interstitials_.end() && it->second.state == SlotState::Ready;
}
bool AdNetwork::IsRewardedAdReady(const std::string& adUnitId) const {
  auto it = rewardeds_.find(adUnitId);
  return it != rewardeds_.end() && it->second.state == SlotState::Ready;
}

void AdNetwork::ShowInterstitial(const std::string& adUnitId) {
  Show(AdFormat::Interstitial, adUnitId);
}
void AdNetwork::ShowRewardedAd(const std::string& adUnitId) { Show(AdFormat::Rewarded, adUnitId); }

int AdNetwork::showCount(AdFormat format) const {
  auto it = shows_.find(format);
  return it == shows_.end() ? 0 : it->second;
}

// ---- banner ----

void AdNetwork::CreateBanner(const std::string& adUnitId, BannerPosition position) {
  // Creating a banner again under the same id reuses its entry: the position changes and a new
  // load starts, while shown, loaded and the colour keep their values.
  BannerSlot& b = banners_[adUnitId];
  b.position = position;
  LoadBanner(adUnitId);
}

void AdNetwork::LoadBanner(const std::string& adUnitId) {
  loadRequests_.push_back({AdFormat::Banner, adUnitId, Now()});
  // As with full-screen ads, the result is drawn at the request, and an uninitialised service
  // takes no draw.
  const bool filled =
      initialized_ && std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < settings_.fillRate;
  Post(settings_.loadLatency, [this, adUnitId, filled] {
    auto it = banners_.find(adUnitId);
    // A load for an id that has no banner ends here with no event.
    if (it == banners_.end()) return;
    if (filled) {
      it->second.loaded = true;
      banner.onAdLoadedEvent.Invoke(adUnitId, InfoFor(AdFormat::Banner, adUnitId));
      banner.onAdRevenuePaidEvent.Invoke(adUnitId, InfoFor(AdFormat::Banner, adUnitId));
      return;
    }
    const ErrorInfo error =
        initialized_ ? ErrorInfo{ad_errors::kNoFill, "No fill", ""}
                     : ErrorInfo{ad_errors::kNotInitialized, "The service is not initialised", ""};
    banner.onAdLoadFailedEvent.Invoke(adUnitId, error);
    // A failing banner keeps trying, each round lasting 10 seconds plus the load latency. The
    // check inside stops it when another load has filled the banner in the meantime.
    Post(kBannerRetrySeconds, [this, adUnitId] {
      auto again = banners_.find(adUnitId);
      if (again != banners_.end() && !again->second.loaded) LoadBanner(adUnitId);
    });
  });
}

void AdNetwork::SetBannerBackgroundColor(const std::string& adUnitId, Color color) {
  auto it = banners_.find(adUnitId);
  if (it != banners_.end()) it->second.color = color;
}

void AdNetwork::ShowBanner(const std::string& adUnitId) {
  // Recorded even when no such banner exists, though the request then has no other effect and is
  // not replayed when one is created.
  bannerRequests_.push_back({adUnitId, true});
  auto it = banners_.find(adUnitId);
  // Independent of loading: a banner asked for before its ad arrives appears as soon as `loaded`
  // turns true.
  if (it != banners_.end()) it->second.shown = true;
}

void AdNetwork::HideBanner(const std::string& adUnitId) {
  bannerRequests_.push_back({adUnitId, false});
  auto it = banners_.find(adUnitId);
  if (it != banners_.end()) it->second.shown = false;
}

// ---- overlay ----

AdOverlayState AdNetwork::Overlay() const {
  // Takes a snapshot of what should be on screen now. It changes nothing, so the overlay and
  // CloseAd can both call it freely.
  AdOverlayState s;
  if (showing_.active) {
    s.showing = true;
    s.format = showing_.format;
    s.adUnitId = showing_.adUnitId;
    // Held at zero once the end has passed, as happens while an ad without autoClose waits to be
    // closed.
    s.secondsLeft = std::max(0.0, showing_.end - Now());
    s.personalised = showing_.personalised;
    // Closing early is allowed only when the ad was scripted to be closed early; otherwise once
    // it has played (and, when rewarded, paid) in full.
    s.closeAllowed =
        showing_.outcome == AdOutcome::Close || showing_.rewarded || s.secondsLeft <= kTimeEpsilon;
  }
  // There is one strip, so only the first banner that is both shown and loaded is reported, even
  // when several qualify.
  for (const auto& [id, b] : banners_)
    if (b.shown && b.loaded) {
      s.bannerShown = true;
      s.bannerPosition = b.position;
      s.bannerColor = b.color;
      break;
    }
  return s;
}

}  // namespace arrowsong
