/*
 * Creates the banner after the ad service reports ready, then passes show and hide requests to the
 * network by ad unit id. BannerCtrl reaches the placement through the live hub and does nothing
 * when the hub or placement is absent. BannerWhenReady polls the same hub each frame and switches
 * its children on once the banner exists, so their first show request has a banner to act on.
 */
#include "services/banner_manager.hpp"

#include "services/advertisements.hpp"

namespace arrowsong {
namespace {
constexpr Color kBannerBackground{0, 0, 0, 1};
}  // namespace

void BannerManager::Start() {
  // Start can reach an object already marked destroyed; going on would create a banner and add
  // handlers for a placement that is on its way out.
  if (gameObject()->destroyed()) return;
  StartRoutine(WaitThenFireEvents());
}

Routine BannerManager::WaitThenFireEvents() {
  co_await Wait::Until([] { return Advertisements::Ready(); });
  InitializeBannerAds();
}

void BannerManager::InitializeBannerAds() {
  AdNetwork& ads = AdNetwork::Get();
  ads.CreateBanner(bannerAdUnitId, bannerPosition);
  // Set at creation, not at load: an unfilled banner can already record a show request and appears
  // when its ad arrives.
  created_ = true;
  ads.SetBannerBackgroundColor(bannerAdUnitId, kBannerBackground);
  BannerEvents& e = ads.banner;
  e.onAdLoadedEvent.Add(this, &BannerManager::OnBannerAdLoadedEvent);
  e.onAdLoadFailedEvent.Add(this, &BannerManager::OnBannerAdLoadFailedEvent);
  e.onAdClickedEvent.Add(this, &BannerManager::OnBannerAdClickedEvent);
  e.onAdRevenuePaidEvent.Add(this, &BannerManager::OnBannerAdRevenuePaidEvent);
  e.onAdExpandedEvent.Add(this, &BannerManager::OnBannerAdExpandedEvent);
  e.onAdCollapsedEvent.Add(this, &BannerManager::OnBannerAdCollapsedEvent);
}

void BannerManager::ShowBanner() { AdNetwork::Get().ShowBanner(bannerAdUnitId); }
void BannerManager::HideBanner() { AdNetwork::Get().HideBanner(bannerAdUnitId); }

void BannerManager::OnBannerAdLoadedEvent(const std::string&, const AdInfo&) {}
void BannerManager::OnBannerAdLoadFailedEvent(const std::string&, const ErrorInfo&) {}
void BannerManager::OnBannerAdClickedEvent(const std::string&, const AdInfo&) {}
void BannerManager::OnBannerAdRevenuePaidEvent(const std::string&, const AdInfo&) {}
void BannerManager::OnBannerAdExpandedEvent(const std::string&, const AdInfo&) {}
void BannerManager::OnBannerAdCollapsedEvent(const std::string&, const AdInfo&) {}

void BannerCtrl::OnEnable() {
  Advertisements* hub = Advertisements::Instance.get();
  if (!hub) return;
  if (BannerManager* b = hub->bannerManager.get()) b->ShowBanner();
}

void BannerCtrl::OnDisable() {
  Advertisements* hub = Advertisements::Instance.get();
  if (!hub) return;
  if (BannerManager* b = hub->bannerManager.get()) b->HideBanner();
}

void BannerWhenReady::Update() {
  Advertisements* hub = Advertisements::Instance.get();
  BannerManager* banner = hub ? hub->bannerManager.get() : nullptr;
  if (!banner || !banner->bannerCreated()) return;
  for (Transform* child : transform().children())
    if (!child->gameObject()->activeSelf()) child->gameObject()->SetActive(true);
  // Ends the polling, so a child switched off later is not switched back on.
  SetEnabled(false);
}

}  // namespace arrowsong
