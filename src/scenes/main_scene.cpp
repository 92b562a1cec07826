/*
 * Builds the title screen's objects in code and registers the builder under kMainScene. The
 * scene's MenuManager is made first, because the start and rate buttons call its methods and the
 * settings button plays its click sound. The start prompt is a separate text laid over a button
 * with a blank caption, so it can carry its own animator and its own wording for touch and for
 * keys.
 */
#include "scenes/main_scene.hpp"

#include "art/art.hpp"
#include "menus/menu_manager.hpp"
#include "menus/menu_widgets.hpp"
#include "menus/settings_menu.hpp"

namespace arrowsong {
namespace {

constexpr const char* kStartLabel = "TAP TO START";
constexpr const char* kStartLabelKeys = "PRESS ENTER";

void BuildMainScene(Scene& s) {
  MenuManager* mm = MakeMenuManager(s);
  MakeBannerSpot(s);

  GameObject* canvas = MakeCanvas(s);
  Transform* c = &canvas->transform;
  MakeBackground(s, c, art::MenuBackground());
  MakeImage(s, c, "Title", {0.5f, 0.7f}, {0, 0}, {480, 240}, art::TitleLogo())
      ->GetComponent<Image>()
      ->raycastTarget = false;

  // The controls sit in the lower half, above the banner strip at the bottom edge.
  Button* start = MakeButton(s, c, "StartButton", "", {0.5f, 0.38f}, {0, 0}, {360, 100});
  start->onClick.Add(Binding(mm, &MenuManager::StartGame));
  Text* startText = MakeText(s, &start->transform(), "StartText", kStartLabel, {0.5f, 0.5f}, {0, 0},
                             {340, 80}, 34);
  auto* prompt = startText->gameObject()->AddComponent<PromptByWay>();
  prompt->byTouch = kStartLabel;
  prompt->byKeys = kStartLabelKeys;
  canvas->AddComponent<FocusScope>()->main = [start = Ref<Button>(start)] { return start.get(); };
  Animator* textAnim = startText->gameObject()->AddComponent<Animator>();
  textAnim->controller = art::StartText();
  mm->textStartAnimC = textAnim;

  // With a width of 240 and offsets of -130 and 130, this button and the next leave a gap of 20
  // units around the centre line.
  MakeButton(s, c, "RateButton", "RATE US", {0.5f, 0.2f}, {-130, 0}, {240, 70},
             Color::Rgb(0x6a4c93))
      ->onClick.Add(Binding(mm, &MenuManager::RateUsButton));
  MakeButton(s, c, "SettingsButton", "SETTINGS", {0.5f, 0.2f}, {130, 0}, {240, 70},
             Color::Rgb(0x3a6ea5))
      ->onClick.Add(Binding(mm, [](Component& m) {
        PlayClick(static_cast<MenuManager&>(m).clickAudio);
        SceneManager::LoadScene(kSettingsScene);
      }));
}

}  // namespace

void RegisterMainScene() { SceneManager::Register(kMainScene, BuildMainScene); }

}  // namespace arrowsong
