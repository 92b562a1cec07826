#pragma once
// The interstitial placement: keeps one full-screen ad loaded, retries failed loads with a growing
// delay and shows the ad on request only when one is ready.

#include <string>

#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"
#include "standins/ad_network.hpp"

namespace arrowsong {

class InterstitialManager : public Component {
 public:
  static constexpr const char* kPlaceholderAdUnitId = "YOUR_AD_UNIT_ID";

  std::string adUnitId = kPlaceholderAdUnitId;
  int retryAttempt = 0;

  InterstitialManager();
  InterstitialManager(const InterstitialManager&) = default;

  void Start() override;
  Routine WaitThenFireEvents();
  void InitializeInterstitialAds();
  void LoadInterstitial();
  void ShowInterstitial();

  void OnInterstitialLoadedEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnInterstitialLoadFailedEvent(const std::string& adUnitId, const ErrorInfo& errorInfo);
  void OnInterstitialDisplayedEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnInterstitialClickedEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnInterstitialHiddenEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnInterstitialAdFailedToDisplayEvent(const std::string& adUnitId, const ErrorInfo& errorInfo,
                                            const AdInfo& adInfo);
};

}  // namespace arrowsong
