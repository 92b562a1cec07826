/*
 * Lays out the practice set-up screen and ties its controls to one PracticeMenu. The builder
 * settles the song choice first, because the backdrop is picked from its week, then makes the
 * controls from the top of the screen down. Clicks go to the menu's methods, and the texts and
 * images whose content varies are handed to it as Refs, several of them made blank here. The
 * loading panel and the focus rules come last.
 */
#include "scenes/practice_scene.hpp"

#include <string>

#include "art/art.hpp"
#include "content/content_assets.hpp"
#include "menus/loading.hpp"
#include "menus/menu_widgets.hpp"
#include "menus/my_songs_menu.hpp"
#include "menus/practice_menu.hpp"
#include "platform/core/scene.hpp"

namespace arrowsong {
namespace {

constexpr float kHeaderHeight = 140;
constexpr Color kFace = Color::Rgb(0x3a6ea5), kGrey = Color::Rgb(0x555555);
constexpr Color kGo = Color::Rgb(0x2e9d4f), kLoop = Color::Rgb(0x2b7a9a);
constexpr Color kMuted = Color::Rgb(0xd8d0f0);

// Takes the text by value and changes that copy in place. Only a to z are raised, without using
// the locale; digits, spaces and bytes outside ASCII pass through unchanged, so "easy 2" gives
// "EASY 2".
std::string Upper(std::string text) {
  for (char& ch : text)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return text;
}

// Positions are measured from the top centre of the parent, so y is negative going down. The font
// size is set through the button's child named "Label", and that lookup is not checked, so the
// name must stay in step with what MakeButton creates.
Button* Small(Scene& s, Transform* parent, const std::string& name, const std::string& caption,
              Vec2 position, Vec2 size, Color face, PracticeMenu* menu, void (PracticeMenu::*m)()) {
  Button* b = MakeButton(s, parent, name, caption, {0.5f, 1}, position, size, face);
  b->transform().Find("Label")->gameObject()->GetComponent<Text>()->fontSize = 20;
  b->onClick.Add(Binding(menu, m));
  return b;
}

void BuildPracticeScene(Scene& s) {
  MakeMenuMusic(s);
  auto* menu = s.CreateObject("PracticeMenu")->AddComponent<PracticeMenu>();
  // Handed by the card (or the practice's results); opened straight, the stored free-play song.
  menu->choice = TakeHandedSongChoice().value_or(SongChoice::FromStore(0));
  // Only the mode is overwritten, so the rest of a choice handed over in another mode stands.
  if (!menu->choice.freePlay()) menu->choice.mode = SongChoice::Mode::FreePlay;

  GameObject* canvas = MakeCanvas(s);
  Transform* c = &canvas->transform;
  MakeBackground(s, c, art::Backdrop(menu->choice.week));

  // The anchor is the top edge and the position is the header's centre, so going down by half the
  // height, -70 for 140, puts its top flush with the screen's.
  GameObject* header = MakeImage(s, c, "Header", {0.5f, 1}, {0, -kHeaderHeight / 2},
                                 {540, kHeaderHeight}, art::Panel(), Color::Rgb(0x8080a0));
  header->GetComponent<Image>()->type = Image::Type::Sliced;
  Transform* hd = &header->transform;
  Button* back = MakeButton(s, hd, "BackButton", "BACK", {0, 0.5f}, {90, 0}, {150, 64}, kGrey);
  back->onClick.Add(Binding(menu, &PracticeMenu::BackButton));
  MakeText(s, hd, "Title", "PRACTICE", {0.5f, 0.5f}, {40, 0}, {260, 60}, 30)->bold = true;

  Text* title = MakeText(s, c, "SongTitle", "", {0.5f, 1}, {0, -172}, {500, 40}, 28);
  title->bold = true;
  menu->title = Ref<Text>(title);

  // The difficulties, the lit one practised.
  float x = -120;
  for (int d : kDiffsEasyFirst) {
    Button* b = MakeButton(s, c, DifficultyControlName(d), Upper(DifficultyName(d)), {0.5f, 1},
                           {x, -222}, {110, 44}, Color::Rgb(0x4a4670));
    b->transform().Find("Label")->gameObject()->GetComponent<Text>()->fontSize = 18;
    b->onClick.Add(Binding(menu, &PracticeMenu::ChooseDifficulty, d));
    // Stored by the difficulty's own number, not by its place in the easy-first order, so d must
    // be a valid index into difficulties.
    menu->difficulties[static_cast<size_t>(d)] = Ref<Button>(b);
    x += 120;
  }

  // The scrubber: the chart's notes along the song; a press or a drag picks the start.
  GameObject* graph = MakeImage(s, c, "Scrubber", {0.5f, 1}, {0, -330},
                                {art::kDensityWidth, art::kDensityHeight}, nullptr);
  menu->density = Ref<Image>(graph->GetComponent<Image>());
  Button* scrub = graph->AddComponent<Button>();
  scrub->focusable = false;  // the steps below move the start from the keys
  // Uses the press and release events rather than onClick, so that a drag has a beginning and an
  // end.
  scrub->onPress.Add(Binding(menu, &PracticeMenu::ScrubPress));
  scrub->onRelease.Add(Binding(menu, &PracticeMenu::ScrubRelease));
  menu->scrubber = Ref<Button>(scrub);
  Text* start = MakeText(s, c, "Start", "", {0.5f, 1}, {0, -420}, {500, 30}, 22);
  start->bold = true;
  menu->startText = Ref<Text>(start);

  // The steps are whole tenths of a second, so "-5 s" passes -50 to Nudge and "+1 s" passes 10.
  // The caption and the number are set separately and must be changed together.
  const struct {
    const char* name;
    const char* caption;
    int tenths;
  } steps[] = {
      {"Back5", "-5 s", -50}, {"Back1", "-1 s", -10}, {"On1", "+1 s", 10}, {"On5", "+5 s", 50}};
  x = -180;
  for (const auto& step : steps) {
    Button* b = MakeButton(s, c, step.name, step.caption, {0.5f, 1}, {x, -470}, {110, 50}, kFace);
    b->transform().Find("Label")->gameObject()->GetComponent<Text>()->fontSize = 20;
    b->onClick.Add(Binding(menu, &PracticeMenu::Nudge, step.tenths));
    x += 120;
  }

  Small(s, c, "SetA", "SET A", {-160, -545}, {150, 56}, kLoop, menu, &PracticeMenu::SetA);
  Small(s, c, "SetB", "SET B", {0, -545}, {150, 56}, kLoop, menu, &PracticeMenu::SetB);
  Small(s, c, "ClearLoop", "NO LOOP", {160, -545}, {150, 56}, kGrey, menu,
        &PracticeMenu::ClearLoop);
  Text* loop = MakeText(s, c, "Loop", "", {0.5f, 1}, {0, -598}, {500, 28}, 19);
  loop->color = kMuted;
  menu->loopText = Ref<Text>(loop);

  Button* leadIn =
      Small(s, c, "LeadIn", "", {-120, -655}, {220, 56}, kFace, menu, &PracticeMenu::NextLeadIn);
  menu->leadInText =
      Ref<Text>(leadIn->transform().Find("Label")->gameObject()->GetComponent<Text>());
  Button* noFail =
      Small(s, c, "NoFail", "", {120, -655}, {220, 56}, kFace, menu, &PracticeMenu::ToggleNoFail);
  menu->noFailText =
      Ref<Text>(noFail->transform().Find("Label")->gameObject()->GetComponent<Text>());

  Small(s, c, "Slower", "-", {-140, -725}, {80, 56}, kFace, menu, &PracticeMenu::Slower);
  Text* rate = MakeText(s, c, "Rate", "", {0.5f, 1}, {0, -725}, {160, 50}, 30);
  rate->bold = true;
  menu->rateText = Ref<Text>(rate);
  Small(s, c, "Faster", "+", {140, -725}, {80, 56}, kFace, menu, &PracticeMenu::Faster);
  MakeText(s, c, "RateLabel", "RATE (PITCH KEPT)", {0.5f, 1}, {0, -762}, {300, 22}, 15)->color =
      kMuted;

  Button* go = MakeButton(s, c, "StartButton", "START", {0.5f, 1}, {0, -835}, {300, 72}, kGo);
  go->transform().Find("Label")->gameObject()->GetComponent<Text>()->bold = true;
  go->onClick.Add(Binding(menu, &PracticeMenu::StartPractice));
  Text* message = MakeText(s, c, "Message", "", {0.5f, 1}, {0, -895}, {500, 28}, 18);
  message->color = Color::Rgb(0xffd0d0);
  menu->message = Ref<Text>(message);

  // Made after the controls so that it lies above them when shown, as later siblings cover earlier
  // ones.
  menu->loadingPnl = BuildLoadingPanel(s, c);

  auto* focus = canvas->AddComponent<FocusScope>();
  focus->MainIsFirstOf({Ref<Button>(go)});
  focus->BackIsClickOf(back);
}

}  // namespace

void RegisterPracticeScene() {
  RegisterContentLoaders();
  SceneManager::Register(kPracticeScene, BuildPracticeScene);
}

}  // namespace arrowsong
