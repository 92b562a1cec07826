/*
 * Counts named events in the preference store and, once enough events and days have passed, builds
 * a modal pop-up with two buttons. Showing it restarts the event total and stamps the day, so the
 * wait runs from the showing, not from the player's answer. Both buttons destroy the pop-up, but
 * only one sets the stored flag that ends all later prompts.
 */
#include "standins/rate_prompt.hpp"

#include <chrono>

#include "platform/core/log.hpp"
#include "platform/core/ui.hpp"
#include "platform/data/prefs.hpp"
#include "standins/app_info.hpp"
#include "standins/url_opener.hpp"

namespace arrowsong {
namespace {

// Above every scene canvas, so nothing covers its controls.
constexpr int kPopupSortingOrder = 1000;

// Holds the day source set by SetClock. While it is empty, Today falls back to the system clock.
std::function<int()>& Clock() {
  static std::function<int()> clock;
  return clock;
}

GameObject* Child(const std::string& name, Transform* parent) {
  GameObject* o = GameObject::Create(name, parent);
  o->AddComponent<RectTransform>();
  return o;
}

Button* AddButton(const std::string& name, const char* label, Transform* parent, Vec2 position,
                  Color color, RatePromptPopup* popup, void (RatePromptPopup::*method)()) {
  GameObject* b = Child(name, parent);
  b->GetComponent<RectTransform>()->At({0.5f, 0.5f}, position, {150, 56});
  b->AddComponent<Image>()->color = color;
  Button* button = b->AddComponent<Button>();
  button->onClick.Add(Binding(popup, method));
  GameObject* text = Child("Text", &b->transform);
  text->GetComponent<RectTransform>()->Stretch();
  Text* t = text->AddComponent<Text>();
  t->text = label;
  t->fontSize = 24;
  return button;
}

void BuildPopup() {
  GameObject* root = GameObject::Create(RatePrompt::kPopupName);
  root->AddComponent<RectTransform>();
  auto* canvas = root->AddComponent<Canvas>();
  canvas->sortingOrder = kPopupSortingOrder;
  auto* popup = root->AddComponent<RatePromptPopup>();

  // A dimmed backdrop that takes every touch outside the box.
  GameObject* shade = Child("Shade", &root->transform);
  shade->GetComponent<RectTransform>()->Stretch();
  shade->AddComponent<Image>()->color = Color{0, 0, 0, 0.55f};

  GameObject* box = Child("Box", &root->transform);
  box->GetComponent<RectTransform>()->At({0.5f, 0.5f}, {0, 0}, {400, 220});
  box->AddComponent<Image>()->color = Color::Rgb(0xf4f1ea);
  GameObject* question = Child("Question", &box->transform);
  question->GetComponent<RectTransform>()->At({0.5f, 1}, {0, -50}, {360, 50});
  Text* q = question->AddComponent<Text>();
  q->text = RatePrompt::kQuestion;
  q->fontSize = 28;
  q->bold = true;
  q->color = Color::Black();
  Button* rate = AddButton("Rate", RatePrompt::kRateLabel, &box->transform, {-90, -50},
                           Color::Rgb(0x2f9e44), popup, &RatePromptPopup::Rate);
  Button* later = AddButton("Later", RatePrompt::kLaterLabel, &box->transform, {90, -50},
                            Color::Rgb(0x7a7a8c), popup, &RatePromptPopup::Later);
  auto* focus = root->AddComponent<FocusScope>();
  focus->MainIsFirstOf({Ref<Button>(rate)});
  focus->BackIsClickOf(later);
  // The canvas laid itself out when it was added, before any of its widgets existed.
  canvas->Layout();
}

}  // namespace

// Only the total is reset when the pop-up shows; the count under the event's own name keeps
// growing.
void RatePrompt::LogEvent(const std::string& name) {
  Prefs::SetInt(kEventCountKey, Prefs::GetInt(kEventCountKey) + 1);
  Prefs::SetInt(kEventKeyPrefix + name, Prefs::GetInt(kEventKeyPrefix + name) + 1);
}

// A shown count of 0 skips the day test, as there is no earlier showing to measure from. Last
// shown on day 100, the prompt is held back on day 102 (2 < 3) and allowed on 103. A clock set
// back gives a negative difference, which also holds it back.
bool RatePrompt::ConditionsMet() {
  if (Prefs::GetInt(kRatedKey) == 1) return false;
  if (Prefs::GetInt(kEventCountKey) < kEventsBeforePrompt) return false;
  if (Prefs::GetInt(kShownCountKey) == 0) return true;
  return Today() - Prefs::GetInt(kLastShownDayKey) >= kDaysBetweenPrompts;
}

bool RatePrompt::ShowRatePopupIfConditionsMet() {
  if (!ConditionsMet()) return false;
  // Tested before anything is written, so a refused call leaves the event total and the day as
  // they were.
  if (GameObject::Find(kPopupName)) return false;  // one at a time
  // Events count afresh from each showing.
  Prefs::SetInt(kEventCountKey, 0);
  Prefs::SetInt(kLastShownDayKey, Today());
  Prefs::SetInt(kShownCountKey, Prefs::GetInt(kShownCountKey) + 1);
  BuildPopup();
  return true;
}

void RatePrompt::SetClock(std::function<int()> today) { Clock() = std::move(today); }

int RatePrompt::Today() {
  if (Clock()) return Clock()();
  using namespace std::chrono;
  // The cast drops the part day, so 36 hours after the epoch gives 1 and the number changes at
  // midnight UTC, not local time.
  return static_cast<int>(duration_cast<days>(system_clock::now().time_since_epoch()).count());
}

void RatePromptPopup::Rate() {
  // Stored before the address is opened, so even a refused address ends the prompts.
  Prefs::SetInt(RatePrompt::kRatedKey, 1);
  const std::string address = RatePrompt::kStorePagePrefix + AppInfo::identifier();
  if (!UrlOpener::Open(address))
    Debug::LogWarning("The store page address was refused: " + address);
  GameObject::Destroy(gameObject());
}

void RatePromptPopup::Later() { GameObject::Destroy(gameObject()); }

}  // namespace arrowsong
