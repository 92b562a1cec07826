/*
 * Runs the interstitial's load cycle from network events. Start waits for the hub,
 * InitializeInterstitialAds adds the handlers and makes the first load, and later loads come from
 * the handlers when an ad is hidden, fails to display or fails to load. retryAttempt counts load
 * failures in a row and sets the delay before the next try.
 */
#include "services/interestitial_manager.hpp"

#include "services/advertisements.hpp"

namespace arrowsong {

InterestitialManager::InterestitialManager() {
  static const bool registered = [] {
    // The load-failed handler invokes the method by this name, so the two strings must match.
    RegisterOperation<InterestitialManager>("LoadInterstitial",
                                            &InterestitialManager::LoadInterstitial);
    return true;
  }();
  (void)registered;
}

void InterestitialManager::Start() {
  if (gameObject()->destroyed()) return;
  StartRoutine(WaitThenFireEvents());
}

Routine InterestitialManager::WaitThenFireEvents() {
  co_await Wait::Until([] { return Advertisements::Ready(); });
  InitializeInterstitialAds();
}

void InterestitialManager::InitializeInterstitialAds() {
  InterstitialEvents& e = AdNetwork::Get().interstitial;
  e.onAdLoadedEvent.Add(this, &InterestitialManager::OnInterstitialLoadedEvent);
  e.onAdLoadFailedEvent.Add(this, &InterestitialManager::OnInterstitialLoadFailedEvent);
  e.onAdDisplayedEvent.Add(this, &InterestitialManager::OnInterstitialDisplayedEvent);
  e.onAdClickedEvent.Add(this, &InterestitialManager::OnInterstitialClickedEvent);
  e.onAdHiddenEvent.Add(this, &InterestitialManager::OnInterstitialHiddenEvent);
  e.onAdDisplayFailedEvent.Add(this, &InterestitialManager::OnInterstitialAdFailedToDisplayEvent);
  // Comes after the handlers are added, so the first result has a listener to carry the cycle on.
  LoadInterstitial();
}

void InterestitialManager::LoadInterstitial() { AdNetwork::Get().LoadInterstitial(adUnitId); }

void InterestitialManager::ShowInterstitial() {
  AdNetwork& ads = AdNetwork::Get();
  if (ads.IsInterstitialReady(adUnitId)) ads.ShowInterstitial(adUnitId);
}

void InterestitialManager::OnInterstitialLoadedEvent(const std::string&, const AdInfo&) {
  // Ends the run of failures: the next one waits 2 s again, even if the last delay was 32 s.
  retryAttempt = 0;
}

void InterestitialManager::OnInterstitialLoadFailedEvent(const std::string&, const ErrorInfo&) {
  retryAttempt++;
  Invoke("LoadInterstitial", AdRetryDelaySeconds(retryAttempt));
}

void InterestitialManager::OnInterstitialDisplayedEvent(const std::string&, const AdInfo&) {}
void InterestitialManager::OnInterstitialClickedEvent(const std::string&, const AdInfo&) {}

void InterestitialManager::OnInterstitialHiddenEvent(const std::string&, const AdInfo&) {
  LoadInterstitial();
}

void InterestitialManager::OnInterstitialAdFailedToDisplayEvent(const std::string&,
                                                                const ErrorInfo&, const AdInfo&) {
  // If another ad was showing, this one is still ready and the network ignores the load; a spent
  // ad left its slot idle, so it refills.
  LoadInterstitial();
}

}  // namespace arrowsong
