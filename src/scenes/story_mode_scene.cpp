/*
 * Builds the story menu in code: widgets are laid out on one canvas and handed to a
 * MainMenuManager, which this code fills but does not drive. Week names, song lists and
 * difficulties come from the loaded texts, and pictures are added per week to match. Clicks travel
 * from a button's onClick to a manager method, and the manager reaches the widgets through the
 * pointers stored in it here. RegisterStoryModeScene must run before the scene can be loaded by
 * name.
 */
#include "scenes/story_mode_scene.hpp"

#include "art/art.hpp"
#include "menus/loading.hpp"
#include "menus/main_menu_manager.hpp"
#include "menus/menu_manager.hpp"
#include "menus/menu_widgets.hpp"
#include "menus/story_week_texts.hpp"
#include "platform/data/resources.hpp"

namespace arrowsong {
namespace {

// The pointer's angle on the difficulty dial for normal, easy and hard: where the dial's picture
// marks them.
constexpr float kDialAngles[] = {art::kDialNormal, art::kDialEasy, art::kDialHard};
// The layout, bottom to top, leaves the lowest 60 units to the banner strip.
constexpr float kActionRowY = 120;
// Taken as centres, these leave narrow gaps: the 130-unit dial spans 220 to 350, the 130-unit song
// plate 355 to 485, and the 240-unit circle starts at 490. Changing one height or size means
// checking its neighbours.
constexpr float kDifficultyLabelY = 195;
constexpr float kDialY = 285;
constexpr float kSongListY = 420;
constexpr float kCircleY = 610;

// A control with a "Price" label under its caption.
Button* MakePricedButton(Scene& s, Transform* parent, const char* name, const char* caption,
                         Vec2 position, Color face, Text*& price) {
  Button* b = MakeButton(s, parent, name, caption, {0.5f, 0}, position, {250, 90}, face);
  // Relies on MakeButton giving the button a child named "Label"; the caption is moved in by 30
  // units to make room for the price.
  auto* label = b->transform().Find("Label")->gameObject()->GetComponent<RectTransform>();
  label->Stretch(0, 30, 0, 0);
  price = MakeText(s, &b->transform(), "Price", "", {0.5f, 0}, {0, 20}, {240, 34}, 24);
  return b;
}

void BuildStoryModeScene(Scene& s) {
  const auto texts = Resources::Load<StoryWeekTexts>(kStoryWeekTextsPath);
  MakeMenuMusic(s);
  MainMenuManager* mm = s.CreateObject("MainMenuManager")->AddComponent<MainMenuManager>();
  mm->weeksNames = texts->weeksNames;
  mm->songsWeeks = texts->songsWeeks;
  mm->difficulties = texts->difficulties;
  // The manager's lists run in parallel: entry w of each picture list belongs to week name w, so
  // both grow by one per name.
  for (int w = 0; w < static_cast<int>(texts->weeksNames.size()); ++w) {
    mm->backgrouds.push_back(art::Backdrop(w));
    mm->circleWeek.push_back(art::WeekCircle(w));
  }
  // Entry 0 is normal, 1 easy and 2 hard, the same order in which PlayHud reads choice.diff.
  mm->rotationsRoulette.assign(std::begin(kDialAngles), std::end(kDialAngles));

  MakeBannerSpot(s);
  GameObject* canvas = MakeCanvas(s);
  Transform* c = &canvas->transform;
  Image* bg = MakeBackground(s, c, nullptr);
  mm->backgroundElt = bg;
  // Plates behind the week's name and its song list, so they read over any backdrop.
  MakePanel(s, c, "TitlePlate", {0.5f, 1}, {0, -156}, {440, 122}, Color{1, 1, 1, 0.9f});
  // Shares its centre with the 400 by 120 song text, leaving a rim of 10 units at the sides and 5
  // above and below.
  MakePanel(s, c, "SongListPlate", {0.5f, 0}, {0, kSongListY}, {420, 130}, Color{1, 1, 1, 0.9f});

  Button* back =
      MakeButton(s, c, "BackButton", "BACK", {0, 1}, {90, -50}, {150, 64}, Color::Rgb(0x555555));
  back->onClick.Add(Binding(mm, &MainMenuManager::BackButton));
  MakeImage(s, c, "CoinIcon", {1, 1}, {-190, -50}, {44, 44}, art::Icon("coin"))
      ->GetComponent<Image>()
      ->raycastTarget = false;
  Text* coins = MakeText(s, c, "Coins", "", {1, 1}, {-90, -50}, {150, 50}, 30);
  coins->alignment = TextAlign::Left;
  mm->coins = coins;

  Text* name = MakeText(s, c, "WeekName", "", {0.5f, 1}, {0, -130}, {420, 56}, 44);
  name->bold = true;
  mm->weekNameElt = name;
  // The week's bests, clear of the name above them.
  mm->bestElt = MakeText(s, c, "Best", "", {0.5f, 1}, {0, -186}, {420, 28}, 20);

  GameObject* circle = MakeImage(s, c, "Circle", {0.5f, 0}, {0, kCircleY}, {240, 240}, nullptr);
  circle->GetComponent<Image>()->raycastTarget = false;
  mm->circleElt = circle->GetComponent<Image>();
  GameObject* lock =
      MakeImage(s, c, "Lock", {0.5f, 0}, {0, kCircleY}, {110, 110}, art::Icon("lock"));
  // The lock lies over the circle as a picture only; with raycasts off it takes no clicks.
  lock->GetComponent<Image>()->raycastTarget = false;
  mm->lockImg = lock;
  MakeButton(s, c, "PreviousWeek", "<", {0.5f, 0}, {-215, kCircleY}, {80, 120})
      ->onClick.Add(Binding(mm, &MainMenuManager::PreviousWeek));
  MakeButton(s, c, "NextWeek", ">", {0.5f, 0}, {215, kCircleY}, {80, 120})
      ->onClick.Add(Binding(mm, &MainMenuManager::NextWeek));

  Text* songs = MakeText(s, c, "Songs", "", {0.5f, 0}, {0, kSongListY}, {400, 120}, 28);
  mm->songsElt = songs;

  // The dial with its pointer, which the difficulty controls on either side turn.
  GameObject* dial =
      MakeImage(s, c, "Dial", {0.5f, 0}, {0, kDialY}, {130, 130}, art::DifficultyDial());
  dial->GetComponent<Image>()->raycastTarget = false;
  // A child of the dial and centred on it, so the pointer stays in place on the dial wherever the
  // dial is put.
  GameObject* arrow =
      MakeImage(s, &dial->transform, "Arrow", {0.5f, 0.5f}, {0, 0}, {16, 128}, art::DialPointer());
  arrow->GetComponent<Image>()->raycastTarget = false;
  mm->rolletteArrow = arrow->GetComponent<Image>();
  mm->diffTextElt =
      MakeText(s, c, "Difficulty", "", {0.5f, 0}, {0, kDifficultyLabelY}, {240, 40}, 30);
  mm->diffTextElt->bold = true;
  MakeButton(s, c, "PreviousDiff", "<", {0.5f, 0}, {-160, kDialY}, {70, 70})
      ->onClick.Add(Binding(mm, &MainMenuManager::PreviousDiff));
  MakeButton(s, c, "NextDiff", ">", {0.5f, 0}, {160, kDialY}, {70, 70})
      ->onClick.Add(Binding(mm, &MainMenuManager::NextDiff));

  // Play, Unlock and OutOfCoins share one spot, so just one of them should show at a time; the
  // manager holds their game objects for that. TryOneTime sits beside them: 250-unit buttons
  // centred at -130 and 130 leave 10 units between.
  Button* play = MakeButton(s, c, "Play", "PLAY", {0.5f, 0}, {-130, kActionRowY}, {250, 90},
                            Color::Rgb(0x2e9d4f));
  play->onClick.Add(Binding(mm, &MainMenuManager::StartButton));
  mm->playBnt = play->gameObject();
  Text* unlockPrice = nullptr;
  Text* outPrice = nullptr;
  Button* unlock = MakePricedButton(s, c, "Unlock", "UNLOCK", {-130, kActionRowY},
                                    Color::Rgb(0xe8891a), unlockPrice);
  unlock->onClick.Add(Binding(mm, &MainMenuManager::UnlockButton));
  mm->unlockBtn = unlock->gameObject();
  mm->unlockBtn_price = unlockPrice;
  Button* out = MakePricedButton(s, c, "OutOfCoins", "OUT OF COINS", {-130, kActionRowY},
                                 Color::Rgb(0x7a7a7a), outPrice);
  out->interactable = false;
  mm->outofcoinsBtn = out->gameObject();
  mm->outofcoinsBtn_price = outPrice;
  Button* tryOnce = MakeButton(s, c, "TryOneTime", "TRY 1 TIME", {0.5f, 0}, {130, kActionRowY},
                               {250, 90}, Color::Rgb(0x6a4c93));
  tryOnce->onClick.Add(Binding(mm, &MainMenuManager::TryOneTime));
  mm->tryOneTimeBtn = tryOnce->gameObject();

  mm->loadingPnl = BuildLoadingPanel(s, c);
  // The selected week's way into a song has the focus.
  auto* focus = canvas->AddComponent<FocusScope>();
  // OutOfCoins is not a candidate because it is not interactable.
  focus->MainIsFirstOf({Ref<Button>(play), Ref<Button>(unlock), Ref<Button>(tryOnce)});
  focus->BackIsClickOf(back);
}

}  // namespace

void RegisterStoryModeScene() {
  // The builder loads these texts by path and copies from them, so they must be registered before
  // the scene is opened.
  RegisterStoryWeekTexts();
  SceneManager::Register(kStoryModeScene, BuildStoryModeScene);
}

}  // namespace arrowsong
