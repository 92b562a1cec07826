/*
 * Gates the first scene on a stored consent answer. With an answer in the store, Awake hides the
 * panel and Start goes straight to the wait. Otherwise agreeing or declining runs Answer, which
 * stores the result, tells the ad service and starts the same wait, and that wait ends by loading
 * the next scene.
 */
#include "services/gdpr_ctrl.hpp"

#include "content/progress_store.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/data/prefs.hpp"
#include "services/advertisements.hpp"
#include "services/consent.hpp"
#include "standins/push_service.hpp"
#include "standins/url_opener.hpp"

namespace arrowsong {
namespace {
constexpr int kAgreed = 1;
}  // namespace

void GDPRctrl::Awake() {
  const bool answered = Prefs::GetInt(keys::kGdprSet) == kAgreed;
  if (GameObject* panel = GDPR_panel.get()) panel->SetActive(!answered);
}

void GDPRctrl::Start() {
  if (Prefs::GetInt(keys::kGdprSet) == kAgreed) StartRoutine(waitTillSDKInit());
}

void GDPRctrl::AgreeToGDPR() { Answer(false); }

void GDPRctrl::DeclineGDPR() { Answer(true); }

void GDPRctrl::Answer(bool declined) {
  {
    // Killed between them, the player would start with no coins: they commit together.
    Prefs::Transaction tx;
    // This key records that the gate was answered, either way; a refusal is stored beside it under
    // its own key.
    Prefs::SetInt(keys::kGdprSet, kAgreed);
    Prefs::SetInt(keys::kCoins, kStartingCoins);
    if (declined)
      Prefs::SetInt(keys::kConsentDeclined, 1);
    else
      Prefs::DeleteKey(keys::kConsentDeclined);
    tx.Commit();
  }
  // Comes after the commit because TellAdService reads the answer back from the store.
  consent::TellAdService();
  StartRoutine(waitTillSDKInit());
}

void GDPRctrl::OpenPrivacyPolicy() {
  if (privacy_policy_link.size() >= kMinPrivacyLinkLength) UrlOpener::Open(privacy_policy_link);
}

Routine GDPRctrl::waitTillSDKInit() {
  // A second agree while already waiting adds no second wait.
  if (waiting_) co_return;
  waiting_ = true;
  const double start = Time::realtimeSinceStartup;
  co_await Wait::Until([start] {
    return Advertisements::Ready() ||
           Time::realtimeSinceStartup - start >= kServiceWaitLimitSeconds;
  });
  // Asked again because the wait also ends when the time limit runs out.
  if (!Advertisements::Ready()) Debug::Log("The ad service has not started; going on without ads");
  SceneManager::LoadScene(nextScene_name);
}

void PushNotificationsLoader::Start() { PushService::Default().Initialize(pushAppId); }

}  // namespace arrowsong
