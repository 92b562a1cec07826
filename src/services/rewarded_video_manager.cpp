/*
 * Runs the rewarded ad's load cycle and passes an earned reward to the requester. After the hub is
 * ready the handlers are added and a first ad is loaded; hidden, display-failed and load-failed
 * events each lead to another load. ShowRewardedVideoAd stores the callback that the reward event
 * later calls, so one callback is held at a time and a newer accepted request replaces it.
 */
#include "services/rewarded_video_manager.hpp"

#include "services/advertisements.hpp"

namespace arrowsong {

RewardedVideoManager::RewardedVideoManager() {
  // A function-local static runs its initializer once, so building or cloning more placements does
  // not register the operation again.
  static const bool registered = [] {
    RegisterOperation<RewardedVideoManager>("LoadRewardedAd",
                                            &RewardedVideoManager::LoadRewardedAd);
    return true;
  }();
  (void)registered;
}

void RewardedVideoManager::Start() {
  // The placements of a second hub go with it.
  if (gameObject()->destroyed()) return;
  StartRoutine(WaitThenFireEvents());
}

Routine RewardedVideoManager::WaitThenFireEvents() {
  co_await Wait::Until([] { return Advertisements::Ready(); });
  InitializeRewardedAds();
}

void RewardedVideoManager::InitializeRewardedAds() {
  RewardedEvents& e = AdNetwork::Get().rewarded;
  e.onAdLoadedEvent.Add(this, &RewardedVideoManager::OnRewardedAdLoadedEvent);
  e.onAdLoadFailedEvent.Add(this, &RewardedVideoManager::OnRewardedAdLoadFailedEvent);
  e.onAdDisplayedEvent.Add(this, &RewardedVideoManager::OnRewardedAdDisplayedEvent);
  e.onAdClickedEvent.Add(this, &RewardedVideoManager::OnRewardedAdClickedEvent);
  e.onAdRevenuePaidEvent.Add(this, &RewardedVideoManager::OnRewardedAdRevenuePaidEvent);
  e.onAdHiddenEvent.Add(this, &RewardedVideoManager::OnRewardedAdHiddenEvent);
  e.onAdDisplayFailedEvent.Add(this, &RewardedVideoManager::OnRewardedAdFailedToDisplayEvent);
  e.onAdReceivedRewardEvent.Add(this, &RewardedVideoManager::OnRewardedAdReceivedRewardEvent);
  LoadRewardedAd();
}

void RewardedVideoManager::LoadRewardedAd() { AdNetwork::Get().LoadRewardedAd(adUnitId); }

void RewardedVideoManager::ShowRewardedVideoAd(rewardedCallBack callBack) {
  AdNetwork& ads = AdNetwork::Get();
  // With no ad ready the request ends here: the callback is neither stored nor called, and an
  // earlier one stays in place.
  if (!ads.IsRewardedAdReady(adUnitId)) return;
  ads.ShowRewardedAd(adUnitId);
  // Storing it after the show call is still in time, because the network delivers its events in a
  // later frame.
  callBack_ = std::move(callBack);
}

void RewardedVideoManager::OnRewardedAdLoadedEvent(const std::string&, const AdInfo&) {
  retryAttempt = 0;
}

void RewardedVideoManager::OnRewardedAdLoadFailedEvent(const std::string&, const ErrorInfo&) {
  retryAttempt++;
  Invoke("LoadRewardedAd", AdRetryDelaySeconds(retryAttempt));
}

void RewardedVideoManager::OnRewardedAdDisplayedEvent(const std::string&, const AdInfo&) {}
void RewardedVideoManager::OnRewardedAdClickedEvent(const std::string&, const AdInfo&) {}
void RewardedVideoManager::OnRewardedAdRevenuePaidEvent(const std::string&, const AdInfo&) {}

void RewardedVideoManager::OnRewardedAdHiddenEvent(const std::string&, const AdInfo&) {
  LoadRewardedAd();
}

void RewardedVideoManager::OnRewardedAdFailedToDisplayEvent(const std::string&, const ErrorInfo&,
                                                            const AdInfo&) {
  LoadRewardedAd();
}

void RewardedVideoManager::OnRewardedAdReceivedRewardEvent(const std::string&, const Reward&,
                                                           const AdInfo&) {
  // Runs once per reward event and passes true; an ad closed before its reward makes no call. The
  // test covers an empty callback, while a target that is gone is handled inside the call itself.
  if (callBack_) callBack_(true);
}

}  // namespace arrowsong
