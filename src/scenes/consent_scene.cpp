/*
 * Builds the scene a run starts in: it sets up the ad and push objects and asks the player for
 * consent. The ad hub and its three placement managers share one object that is kept across scene
 * loads. The panel's buttons call the GDPRctrl gate, which is given the panel, the policy link and
 * the name of the scene that follows. The settings come from the constants at the top, apart from
 * the ad key, which the environment can replace.
 */
#include "scenes/consent_scene.hpp"

#include <cstdlib>
#include <string>

#include "menus/menu_manager.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/ui.hpp"
#include "services/advertisements.hpp"
#include "services/gdpr_ctrl.hpp"
#include "standins/ad_network.hpp"
#include "standins/app_info.hpp"

namespace arrowsong {
namespace {

// Scene settings.
constexpr const char* kPrivacyPolicyLink = "https://arrowsong.example.com/privacy";
constexpr const char* kBannerAdUnitId = "arrowsong-banner";
constexpr const char* kInterstitialAdUnitId = "arrowsong-interstitial";
constexpr const char* kRewardedAdUnitId = "arrowsong-rewarded";
constexpr BannerPosition kBannerPosition = BannerPosition::BottomCenter;
constexpr const char* kPushAppId = "arrowsong-push";
// The key comes from the environment where a release provides one; the development key only
// reaches the local stand-in.
constexpr const char* kAdKeyVariable = "ARROWSONG_AD_SDK_KEY";
constexpr const char* kDevelopmentAdKey = "arrowsong-development-key";

constexpr const char* kConsentTitle = "Your privacy";
// Shared by both answers so they stay equal. Centred at -115 and 115, two widths of 210 leave a
// gap of 20 between them and reach 220 from the middle, inside the panel's half width of 240.
constexpr Vec2 kAnswerSize{210, 80};
// The pieces join into one string, so each needs its trailing space to keep the words apart.
constexpr const char* kConsentBody =
    "Arrowsong is free because it shows advertisements. To choose and count them, our advertising "
    "partner processes data such as an identifier of this device. Tap Agree to accept this. The "
    "privacy policy explains what is collected and how to ask for it to be removed. Tap Decline "
    "for general ads only.";

// An unset variable and one set to empty text both give the development key. getenv returns null
// for the first and a pointer to the terminator for the second, so the null test has to come
// before the dereference. The result is a std::string copy, independent of the environment's
// storage.
std::string AdServiceKey() {
  const char* fromEnvironment = std::getenv(kAdKeyVariable);
  return fromEnvironment && *fromEnvironment ? fromEnvironment : kDevelopmentAdKey;
}

// Keeps its object, and everything below it, across scene loads.
class KeepAcrossScenes : public Component {
 public:
  void Awake() override { GameObject::DontDestroyOnLoad(gameObject()); }
};

// Agree, Decline and the privacy link all come from here, so a change of face or label reaches the
// three together. The position is an offset from the anchor, and the Button is returned for the
// caller to bind.
Button* MakeButton(Scene& s, Transform* parent, const char* name, const char* label, Vec2 anchor,
                   Vec2 position, Vec2 size) {
  GameObject* o = s.CreateObject(name, parent);
  o->AddComponent<RectTransform>()->At(anchor, position, size);
  o->AddComponent<Image>()->color = Color::Rgb(0x2f6fd6);
  GameObject* text = s.CreateObject("Label", &o->transform);
  // The label fills its parent, so the caption follows whatever size the button is given.
  text->AddComponent<RectTransform>()->Stretch();
  text->AddComponent<Text>()->text = label;
  return o->AddComponent<Button>();
}

void BuildConsentScene(Scene& s) {
  GameObject* hubObject = s.CreateObject("Advertisements");
  auto* hub = hubObject->AddComponent<Advertisements>();
  auto* interstitial = hubObject->AddComponent<InterestitialManager>();
  auto* rewarded = hubObject->AddComponent<RewardedVideoManager>();
  auto* banner = hubObject->AddComponent<BannerManager>();
  // One such component covers the hub and the three managers, because they all sit on this object.
  // A manager moved to an object outside it would need its own.
  hubObject->AddComponent<KeepAcrossScenes>();
  hub->sdkKey = AdServiceKey();
  hub->interestitialManager = interstitial;
  hub->rewardedVideoManager = rewarded;
  hub->bannerManager = banner;
  interstitial->adUnitId = kInterstitialAdUnitId;
  rewarded->adUnitId = kRewardedAdUnitId;
  banner->bannerAdUnitId = kBannerAdUnitId;
  banner->bannerPosition = kBannerPosition;

  s.CreateObject("PushNotifications")->AddComponent<PushNotificationsLoader>()->pushAppId =
      kPushAppId;

  GameObject* canvas = s.CreateObject("Canvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>();
  // Made before the panel so that it is drawn behind it.
  GameObject* background = s.CreateObject("Background", &canvas->transform);
  background->AddComponent<RectTransform>()->Stretch();
  background->AddComponent<Image>()->color = Color::Rgb(0x1b1030);

  GameObject* panel = s.CreateObject("GDPRPanel", &canvas->transform);
  panel->AddComponent<RectTransform>()->At({0.5f, 0.5f}, {0, 0}, {480, 600});
  panel->AddComponent<Image>()->color = Color::Rgb(0xf4f1ea);
  GameObject* title = s.CreateObject("Title", &panel->transform);
  title->AddComponent<RectTransform>()->At({0.5f, 1}, {0, -60}, {440, 60});
  Text* titleText = title->AddComponent<Text>();
  titleText->text = kConsentTitle;
  titleText->bold = true;
  titleText->color = Color::Black();
  GameObject* body = s.CreateObject("Body", &panel->transform);
  // Measured from the panel's foot, the text runs from 190 to 490. The answers end at 190 and the
  // title begins at 510, so a taller body would run into one of them.
  body->AddComponent<RectTransform>()->At({0.5f, 0.5f}, {0, 40}, {420, 300});
  Text* bodyText = body->AddComponent<Text>();
  bodyText->text = kConsentBody;
  bodyText->fontSize = 22;
  bodyText->alignment = TextAlign::Left;
  bodyText->color = Color::Black();

  // The gate hangs from the canvas rather than the panel, so switching the panel off leaves the
  // gate's own object active.
  GameObject* gateObject = s.CreateObject("GDPRctrl", &canvas->transform);
  auto* gate = gateObject->AddComponent<GDPRctrl>();
  gate->GDPR_panel = panel;
  gate->nextScene_name = kMainScene;
  gate->privacy_policy_link = kPrivacyPolicyLink;

  // The two answers side by side, alike in size, colour and type: neither is the easier one.
  Button* agree =
      MakeButton(s, &panel->transform, "Agree", "Agree", {0.5f, 0}, {-115, 150}, kAnswerSize);
  agree->onClick.Add(Binding(gate, &GDPRctrl::AgreeToGDPR));
  MakeButton(s, &panel->transform, "Decline", "Decline", {0.5f, 0}, {115, 150}, kAnswerSize)
      ->onClick.Add(Binding(gate, &GDPRctrl::DeclineGDPR));
  panel->AddComponent<FocusScope>()->MainIsFirstOf({Ref<Button>(agree)});
  MakeButton(s, &panel->transform, "PrivacyPolicy", "Privacy policy", {0.5f, 0}, {0, 55}, {300, 60})
      ->onClick.Add(Binding(gate, &GDPRctrl::OpenPrivacyPolicy));
}

}  // namespace

// FirstScene() returns this same constant, which is how the game comes to open with this builder.
void RegisterConsentScene() { SceneManager::Register(kConsentSceneName, BuildConsentScene); }

}  // namespace arrowsong
