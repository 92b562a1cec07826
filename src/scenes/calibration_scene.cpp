/*
 * Builds the screen on which the player taps along to a click track. The builder makes one
 * CalibrationMenu, then the widgets, and hands the menu a pointer to each text, image or button it
 * has to change; presses travel back to the menu through bindings. The calibration's own steps
 * live in the menu, and the focus scope reads its phase to tell when keys count as taps.
 */
#include "scenes/calibration_scene.hpp"

#include "art/art.hpp"
#include "menus/calibration_menu.hpp"
#include "menus/menu_widgets.hpp"
#include "menus/settings_menu.hpp"

namespace arrowsong {
namespace {

void BuildCalibrationScene(Scene& s) {
  AudioSource* click = MakeClickAudio(s);
  auto* menu = s.CreateObject("CalibrationMenu")->AddComponent<CalibrationMenu>();
  menu->clickAudio = click;
  auto* track = s.CreateObject("ClickTrack")->AddComponent<AudioSource>();
  track->clip = CalibrationMenu::ClickTrackClip();
  menu->clickTrack = track;

  GameObject* canvas = MakeCanvas(s);
  Transform* c = &canvas->transform;
  MakeBackground(s, c, art::Backdrop(2));
  // The whole screen takes taps; the controls on top of it take their own presses.
  GameObject* area =
      MakeImage(s, c, "TapArea", {0.5f, 0.5f}, {0, 0}, {0, 0}, nullptr, Color{0, 0, 0, 0.4f});
  // Created with zero size, so the stretch is what gives it an area to press. It is made before
  // the texts and buttons, which therefore lie over it.
  area->GetComponent<RectTransform>()->Stretch();
  Button* tapArea = area->AddComponent<Button>();
  // Bound to the press, while the buttons below use onClick: a tap belongs to the moment the
  // finger lands, not to its release.
  tapArea->onPress.Add(Binding(menu, &CalibrationMenu::TapScreen));
  // Keeps keyboard and pad focus off this screen-wide button, so it moves among the visible
  // controls.
  tapArea->focusable = false;

  MakeText(s, c, "Title", "CALIBRATION", {0.5f, 1}, {0, -50}, {480, 70}, 44)->bold = true;
  Text* step = MakeText(s, c, "Step", "", {0.5f, 1}, {0, -110}, {480, 40}, 24);
  step->bold = true;
  step->color = Color::Rgb(0xffe28a);
  menu->stepText = step;
  menu->instructions = MakeText(s, c, "Instructions", "", {0.5f, 1}, {0, -175}, {480, 90}, 22);

  GameObject* mark = MakeImage(s, c, "Mark", {0.5f, 0.5f}, {0, 170}, {150, 150}, art::Note(2),
                               Color{1, 1, 1, 0.15f});
  mark->GetComponent<Image>()->preserveAspect = true;
  // The mark lies over the tap area, so as a raycast target it would swallow the taps that land on
  // it.
  mark->GetComponent<Image>()->raycastTarget = false;
  menu->mark = mark->GetComponent<Image>();

  Text* count = MakeText(s, c, "Count", "", {0.5f, 0.5f}, {0, 60}, {480, 40}, 24);
  count->bold = true;
  menu->countText = count;
  Text* taps = MakeText(s, c, "Taps", "", {0.5f, 0.5f}, {0, -100}, {420, 260}, 22);
  menu->tapList = taps;
  Text* result = MakeText(s, c, "Result", "", {0.5f, 0}, {0, 215}, {500, 90}, 24);
  result->bold = true;
  result->color = Color::Rgb(0xffe28a);
  menu->resultText = result;

  const Color kFace = Color::Rgb(0x2f6fd6), kGrey = Color::Rgb(0x555555);
  Button* start = MakeButton(s, c, "StartButton", "START", {0.5f, 0}, {0, 140}, {240, 80}, kFace);
  start->onClick.Add(Binding(menu, &CalibrationMenu::StartStep));
  menu->startButton = start->gameObject();
  Button* use =
      MakeButton(s, c, "UseButton", "USE IT", {0, 0}, {95, 140}, {160, 70}, Color::Rgb(0x2e9e5b));
  use->onClick.Add(Binding(menu, &CalibrationMenu::UseProposed));
  menu->useButton = use->gameObject();
  Button* retry = MakeButton(s, c, "RetryButton", "RETRY", {0, 0}, {270, 140}, {160, 70}, kFace);
  retry->onClick.Add(Binding(menu, &CalibrationMenu::Retry));
  menu->retryButton = retry->gameObject();
  Button* next = MakeButton(s, c, "NextButton", "NEXT", {0, 0}, {445, 140}, {160, 70}, kFace);
  next->onClick.Add(Binding(menu, &CalibrationMenu::NextStep));
  menu->nextButton = next->gameObject();
  // The caption is found by its child name, so "Label" here must match the name MakeButton gives
  // it.
  menu->nextLabel = next->transform().Find("Label")->gameObject()->GetComponent<Text>();
  // These three share START's row. On a canvas 540 wide START spans 150 to 390, while USE IT spans
  // 15 to 175, RETRY 190 to 350 and NEXT 365 to 525, so START overlaps each of them and they begin
  // hidden.
  for (Button* b : {use, retry, next}) b->gameObject()->SetActive(false);
  Button* back = MakeButton(s, c, "BackButton", "BACK", {0.5f, 0}, {0, 55}, {200, 66}, kGrey);
  back->onClick.Add(Binding(menu, &CalibrationMenu::Back));
  auto* focus = canvas->AddComponent<FocusScope>();
  focus->MainIsFirstOf({Ref<Button>(start), Ref<Button>(use), Ref<Button>(next)});
  focus->BackIsClickOf(back);
  // While the taps are counted every key is a tap (Esc still leaves, read by the menu).
  focus->held = [menu = Ref<CalibrationMenu>(menu)] {
    // The captured Ref is tested first, so a menu that is already gone reads as not running.
    return menu && menu->phase() == CalibrationMenu::Phase::Running;
  };
}

}  // namespace

void RegisterCalibrationScene() {
  SceneManager::Register(kCalibrationScene, BuildCalibrationScene);
}

}  // namespace arrowsong
