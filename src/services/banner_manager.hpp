#pragma once
// The banner placement: creates one banner once the ad service is ready and shows or hides it on
// request.

#include <string>

#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"
#include "standins/ad_network.hpp"

namespace arrowsong {

class BannerManager : public Component {
 public:
  static constexpr const char* kPlaceholderAdUnitId = "YOUR_BANNER_AD_UNIT_ID";

  std::string bannerAdUnitId = kPlaceholderAdUnitId;
  BannerPosition bannerPosition = BannerPosition::TopLeft;

  void Start() override;
  Routine WaitThenFireEvents();
  void InitializeBannerAds();
  void ShowBanner();
  void HideBanner();

  void OnBannerAdLoadedEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnBannerAdLoadFailedEvent(const std::string& adUnitId, const ErrorInfo& errorInfo);
  void OnBannerAdClickedEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnBannerAdRevenuePaidEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnBannerAdExpandedEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnBannerAdCollapsedEvent(const std::string& adUnitId, const AdInfo& adInfo);
};

// On a screen: the banner is asked for while this is enabled and hidden when it is disabled. The
// last request wins; there is no count of enabled controls.
class BannerCtrl : public Component {
 public:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace arrowsong
