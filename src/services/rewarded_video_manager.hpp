#pragma once
// The rewarded-ad placement: keeps one rewarded ad loaded, retries failed loads with a growing
// delay, shows an ad on request and tells the requester through its callback when the reward is
// earned.

#include <functional>
#include <string>

#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"
#include "standins/ad_network.hpp"

namespace arrowsong {

class RewardedVideoManager : public Component {
 public:
  // A callable taking one bool, bound to one target and one of its methods. The target is held by
  // Ref: a callback whose target is gone (its scene was unloaded) does nothing.
  class rewardedCallBack {
   public:
    rewardedCallBack() = default;
    template <class T>
    rewardedCallBack(T* target, void (T::*method)(bool))
        : target_(target),
          call_([method](Component& c, bool val) { (static_cast<T&>(c).*method)(val); }) {}

    explicit operator bool() const { return static_cast<bool>(call_); }
    Component* target() const { return target_.get(); }
    void operator()(bool val) const {
      if (Component* c = target_.get(); c && call_) call_(*c, val);
    }

   private:
    Ref<Component> target_;
    std::function<void(Component&, bool)> call_;
  };

  static constexpr const char* kPlaceholderAdUnitId = "YOUR_AD_UNIT_ID";

  std::string adUnitId = kPlaceholderAdUnitId;
  int retryAttempt = 0;
  rewardedCallBack callBack_;

  RewardedVideoManager();
  RewardedVideoManager(const RewardedVideoManager&) = default;

  void Start() override;
  void ShowRewardedVideoAd(rewardedCallBack callBack);
  void InitializeRewardedAds();
  void LoadRewardedAd();
  Routine WaitThenFireEvents();

  void OnRewardedAdLoadedEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnRewardedAdLoadFailedEvent(const std::string& adUnitId, const ErrorInfo& errorInfo);
  void OnRewardedAdDisplayedEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnRewardedAdClickedEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnRewardedAdRevenuePaidEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnRewardedAdHiddenEvent(const std::string& adUnitId, const AdInfo& adInfo);
  void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const ErrorInfo& errorInfo,
                                        const AdInfo& adInfo);
  void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const Reward& reward,
                                       const AdInfo& adInfo);
};

}  // namespace arrowsong
