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
  // True once InitializeBannerAds has created the banner: show requests from then on reach it.
  bool bannerCreated() const { return created_; }

  void OnBannerAdLoadedEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnBannerAdLoadFailedEvent(const std::string& adUnitId, const ErrorInfo& errorInfo);
  void OnBannerAdClickedEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnBannerAdRevenuePaidEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnBannerAdExpandedEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnBannerAdCollapsedEvent(const std::string& adUnitId, const AdInfo& adInfo);

 private:
  bool created_ = false;
};

// On a screen: the banner is asked for while this is enabled and hidden when it is disabled. The
// last request wins; there is no count of enabled controls.
class BannerCtrl : public Component {
 public:
  void OnEnable() override;
  void OnDisable() override;
};

// Beside a screen's BannerCtrl: a show request for a banner not yet created is lost, so on a
// screen opened before the ad service is ready (the title, at start-up) this switches the
// BannerCtrl's object on only once the banner exists. Its object's children are the controls.
class BannerWhenReady : public Component {
 public:
  void Update() override;
};

}  // namespace arrowsong
