/*
 * Runs the full-screen ad cycle by reacting to the ad service's events. Start launches a routine
 * that waits for Advertisements::Ready(), then subscribes the handlers and requests the first ad.
 * A hidden ad or a failed display requests the next one at once, while a failed load schedules
 * LoadInterstitial by name after a delay.
 */
#include "services/interstitial_manager.hpp"

#include "services/advertisements.hpp"

namespace arrowsong {

InterstitialManager::InterstitialManager() {
  // The static initialiser runs once, at the first construction, so further instances do not
  // register again. The name must match the one given to Invoke after a failed load.
  static const bool registered = [] {
    RegisterOperation<InterstitialManager>("LoadInterstitial",
                                           &InterstitialManager::LoadInterstitial);
    return true;
  }();
  (void)registered;
}

void InterstitialManager::Start() {
  if (gameObject()->destroyed()) return;
  StartRoutine(WaitThenFireEvents());
}

Routine InterstitialManager::WaitThenFireEvents() {
  co_await Wait::Until([] { return Advertisements::Ready(); });
  InitializeInterstitialAds();
}

void InterstitialManager::InitializeInterstitialAds() {
  InterstitialEvents& e = AdNetwork::Get().interstitial;
  // The handlers are added before the first load so that its outcome finds them listening.
  e.onAdLoadedEvent.Add(this, &InterstitialManager::OnInterstitialLoadedEvent);
  e.onAdLoadFailedEvent.Add(this, &InterstitialManager::OnInterstitialLoadFailedEvent);
  e.onAdDisplayedEvent.Add(this, &InterstitialManager::OnInterstitialDisplayedEvent);
  e.onAdClickedEvent.Add(this, &InterstitialManager::OnInterstitialClickedEvent);
  e.onAdHiddenEvent.Add(this, &InterstitialManager::OnInterstitialHiddenEvent);
  e.onAdDisplayFailedEvent.Add(this, &InterstitialManager::OnInterstitialAdFailedToDisplayEvent);
  LoadInterstitial();
}

void InterstitialManager::LoadInterstitial() { AdNetwork::Get().LoadInterstitial(adUnitId); }

void InterstitialManager::ShowInterstitial() {
  AdNetwork& ads = AdNetwork::Get();
  if (ads.IsInterstitialReady(adUnitId)) ads.ShowInterstitial(adUnitId);
}

void InterstitialManager::OnInterstitialLoadedEvent(const std::string&, const AdInfo&) {
  // Ends the run of failures: the next one waits 2 seconds again.
  retryAttempt = 0;
}

void InterstitialManager::OnInterstitialLoadFailedEvent(const std::string&, const ErrorInfo&) {
  // Raised before the delay is worked out: the first failure waits 2 seconds, the third 8, the
  // sixth and later ones 64.
  retryAttempt++;
  Invoke("LoadInterstitial", AdRetryDelaySeconds(retryAttempt));
}

void InterstitialManager::OnInterstitialDisplayedEvent(const std::string&, const AdInfo&) {}
void InterstitialManager::OnInterstitialClickedEvent(const std::string&, const AdInfo&) {}

void InterstitialManager::OnInterstitialHiddenEvent(const std::string&, const AdInfo&) {
  LoadInterstitial();
}

void InterstitialManager::OnInterstitialAdFailedToDisplayEvent(const std::string&, const ErrorInfo&,
                                                               const AdInfo&) {
  LoadInterstitial();
}

}  // namespace arrowsong
