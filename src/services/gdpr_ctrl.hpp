#pragma once
// The consent gate of the first scene: shows the consent panel until the player agrees or
// declines, records the answer and the starting coins, then opens the next scene once the ad
// service is ready. Declining goes on exactly as agreeing does; only general ads are served then.

#include <string>

#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"

namespace arrowsong {

class GDPRctrl : public Component {
 public:
  // The coins a new player starts with.
  static constexpr int kStartingCoins = 1000;
  // A player offline never hears from the ad service; after this long the gate goes on without it.
  static constexpr double kServiceWaitLimitSeconds = 10.0;
  // Shorter addresses cannot be real ones.
  static constexpr size_t kMinPrivacyLinkLength = 5;

  Ref<GameObject> GDPR_panel;
  std::string nextScene_name;
  std::string privacy_policy_link;

  void Awake() override;
  void Start() override;
  void AgreeToGDPR();
  void DeclineGDPR();
  void OpenPrivacyPolicy();
  Routine waitTillSDKInit();

 private:
  void Answer(bool declined);
  bool waiting_ = false;
};

// Starts the push-notification service with the game's application id.
class PushNotificationsLoader : public Component {
 public:
  std::string pushAppId;
  void Start() override;
};

}  // namespace arrowsong
