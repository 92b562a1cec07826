#include "services/advertisements.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/log.hpp"
#include "services/consent.hpp"
#include "standins/ad_network.hpp"

namespace arrowsong {
namespace {
// The delay doubles per failure in a row up to 2^6 seconds.
constexpr int kMaxRetryExponent = 6;
}  // namespace

float AdRetryDelaySeconds(int retryAttempt) {
  // Attempt 0 gives 1 second and attempt 3 gives 8; from attempt 6 on it stays at 64.
  return std::pow(2.0f, static_cast<float>(std::min(kMaxRetryExponent, retryAttempt)));
}

void ShowRewardedAdOrWarn(RewardedVideoManager::rewardedCallBack callback,
                          const std::string& unlocks) {
  Advertisements* hub = Advertisements::Instance.get();
  RewardedVideoManager* rewarded = hub ? hub->rewardedVideoManager.get() : nullptr;
  if (!rewarded) {
    Debug::LogWarning("no rewarded ads in this run: " + unlocks + " stays locked");
    return;
  }
  rewarded->ShowRewardedVideoAd(std::move(callback));
}

bool Advertisements::Ready() {
  Advertisements* hub = Instance.get();
  return hub && !hub->gameObject()->destroyed() && hub->sdkInitDone;
}

void Advertisements::Awake() {
  Advertisements* live = Instance.get();
  if (live && live != this && !live->gameObject()->destroyed()) {
    // Destroy does not take effect at once, so the flag tells Start to do nothing.
    duplicate_ = true;
    GameObject::Destroy(gameObject());
    return;
  }
  Instance = this;
}

void Advertisements::Start() {
  // A second hub dies at the end of its first frame; it must not start the service meanwhile.
  if (duplicate_) return;
  AdNetwork& ads = AdNetwork::Get();
  ads.onSdkInitializedEvent.Add(this, &Advertisements::OnSdkInitialized);
  ads.SetSdkKey(sdkKey);
  // The player's answer to the consent gate holds from the service's first request.
  consent::TellAdService();
  ads.InitializeSdk();
}

void Advertisements::OnSdkInitialized(const SdkConfiguration&) { sdkInitDone = true; }

void Advertisements::RemapReferences(const CloneMap& map) {
  map.Remap(interestitialManager);
  map.Remap(rewardedVideoManager);
  map.Remap(bannerManager);
}

void Advertisements::ShowBanner() {
  if (BannerManager* b = bannerManager.get()) b->ShowBanner();
}

void Advertisements::ShowInterstitial() {
  if (InterestitialManager* i = interestitialManager.get()) i->ShowInterstitial();
}

void Advertisements::ShowRewardVideo(RewardedVideoManager::rewardedCallBack callback) {
  if (RewardedVideoManager* r = rewardedVideoManager.get())
    r->ShowRewardedVideoAd(std::move(callback));
}

}  // namespace arrowsong
