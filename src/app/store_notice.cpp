/*
 * Shows a red strip along the top of the screen the first time Prefs reports a write problem, and
 * hides it after kStoreNoticeSeconds. A run-start hook builds one object that outlives scene
 * loads; its component lays the strip out hidden, then polls the store from Update until the
 * notice has been shown.
 */
#include "app/store_notice.hpp"

#include "app/run.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/core/ui.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {

constexpr float kStripHeight = 56;

class StoreNotice final : public Component {
 public:
  void Awake() override {
    Transform* root = &transform();
    root->gameObject()->AddComponent<RectTransform>();
    Canvas* canvas = root->gameObject()->AddComponent<Canvas>();
    canvas->sortingOrder = 900;  // over the screens, under an advertisement
    strip_ = GameObject::Create("Strip", root);
    strip_->AddComponent<RectTransform>()->At({0.5f, 1}, {0, -kStripHeight / 2},
                                              {540, kStripHeight});
    Image* back = strip_->AddComponent<Image>();
    back->color = Color::Rgb(0x8a1c1c);
    back->raycastTarget = false;
    GameObject* label = GameObject::Create("Text", &strip_->transform);
    label->AddComponent<RectTransform>()->Stretch();
    Text* text = label->AddComponent<Text>();
    text->text = kStoreNoticeText;
    text->fontSize = 26;
    text->bold = true;
    // Just the strip is hidden: the component sits on the root object, which stays active, so
    // Update keeps polling.
    strip_->SetActive(false);
    canvas->Layout();
  }

  void Update() override {
    // Negative means not shown yet. The time is set once and not reset, so after the strip is
    // hidden a lasting write problem does not bring it back.
    if (shownAt_ < 0) {
      if (Prefs::WriteProblem().empty()) return;
      shownAt_ = Time::realtimeSinceStartup;
      strip_->SetActive(true);
      Debug::Log(std::string("On screen: ") + kStoreNoticeText);
    } else if (strip_->activeSelf() &&
               Time::realtimeSinceStartup - shownAt_ >= kStoreNoticeSeconds) {
      strip_->SetActive(false);
    }
  }

 private:
  GameObject* strip_ = nullptr;
  double shownAt_ = -1;
};

}  // namespace

GameObject* BuildStoreNotice() {
  GameObject* o = GameObject::Create(kStoreNoticeObject);
  GameObject::DontDestroyOnLoad(o);
  o->AddComponent<StoreNotice>();
  return o;
}

void RegisterStoreNotice() {
  RunHooks::onStart().push_back([](const RunOptions&) { BuildStoreNotice(); });
}

}  // namespace arrowsong
