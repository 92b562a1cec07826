#pragma once
// The ad service hub: the single live entry point to the advertising service. It starts the service
// once per run, records when it reports ready, and holds the three placements that screens reach
// through Advertisements::Instance.

#include <string>

#include "platform/core/object.hpp"
#include "services/banner_manager.hpp"
#include "services/interstitial_manager.hpp"
#include "services/rewarded_video_manager.hpp"

namespace arrowsong {

class Advertisements : public Component {
 public:
  static inline Ref<Advertisements> Instance;

  std::string sdkKey;
  Ref<InterstitialManager> interstitialManager;
  Ref<RewardedVideoManager> rewardedVideoManager;
  Ref<BannerManager> bannerManager;
  bool sdkInitDone = false;

  // True when a live hub has heard from the service: what placements and the consent gate wait on.
  static bool Ready();

  void Awake() override;
  void Start() override;
  void RemapReferences(const CloneMap& map) override;

  void ShowBanner();
  void ShowInterstitial();
  void ShowRewardVideo(RewardedVideoManager::rewardedCallBack callback);

  void OnSdkInitialized(const SdkConfiguration& configuration);

 private:
  bool duplicate_ = false;
};

// Shows a rewarded ad through the live hub's placement; its outcome goes to `callback`. A run
// without rewarded ads warns that `unlocks` (what the ad would unlock) stays locked.
void ShowRewardedAdOrWarn(RewardedVideoManager::rewardedCallBack callback,
                          const std::string& unlocks);

// Seconds before retrying a failed load: the counter is raised first, so 2, 4, 8 ... capped at 64.
float AdRetryDelaySeconds(int retryAttempt);

}  // namespace arrowsong
