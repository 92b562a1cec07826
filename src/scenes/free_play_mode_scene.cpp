#include "scenes/free_play_mode_scene.hpp"

#include <string_view>
#include <utility>

#include "art/art.hpp"
#include "content/content_assets.hpp"
#include "content/resource_paths.hpp"
#include "menus/free_play_menu_manager.hpp"
#include "menus/free_play_song_container.hpp"
#include "menus/loading.hpp"
#include "menus/menu_manager.hpp"
#include "menus/menu_widgets.hpp"
#include "menus/my_songs_menu.hpp"
#include "menus/song_list_scroller.hpp"
#include "platform/data/resources.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {
namespace {

constexpr float kHeaderHeight = 140;
// The list stops above the banner strip at the bottom edge.
constexpr float kBannerRoom = 60;
constexpr Vec2 kCardSize{500, 150};
// A card's difficulty controls: size, spacing, and their face off and on.
constexpr Vec2 kDiffSize{56, 44};
constexpr float kDiffStep = 62;
constexpr Color kDiffOff = Color::Rgb(0x4a4670);
// The rate row under PLAY, and its slower and faster controls.
constexpr Vec2 kRateRowSize{150, 34};
constexpr Vec2 kRateStepSize{40, 34};

// On a landscape window the list is a column in the middle, shown larger, so a card's small print
// reads as well as on a phone; on a portrait one it spans the screen between the header and the
// banner strip.
class FreePlayShape : public Component, public CanvasShapeListener {
 public:
  Ref<RectTransform> list;
  static constexpr float kWideScale = 4.0f / 3;

  void OnCanvasShape(Vec2, Vec2 safe) override {
    RectTransform* rt = list.get();
    if (!rt) return;
    if (safe.x < 1.5f * Canvas::referenceResolution.x) {
      rt->Stretch(0, kBannerRoom, 0, kHeaderHeight);
      rt->transform().localScale = {1, 1, 1};
      return;
    }
    const float height = safe.y - kBannerRoom - kHeaderHeight;
    const float width = (kCardSize.x + 40) * kWideScale;
    rt->anchorMin = rt->anchorMax = {0.5f, 0};
    rt->pivot = {0.5f, 0.5f};
    rt->sizeDelta = {width / kWideScale, height / kWideScale};
    rt->anchoredPosition = {0, kBannerRoom + height / 2};
    rt->transform().localScale = {kWideScale, kWideScale, 1};
  }
};

// Makes a button anchored to the card's right edge: at x -85 and width 150 it spans 160 to 10
// units in from that edge. Passing price adds a second, smaller text and returns it through the
// pointer.
Button* MakeCardButton(Scene& s, Transform* card, const char* name, const char* caption,
                       Vec2 position, Color face, Text** price = nullptr) {
  Button* b = MakeButton(s, card, name, caption, {1, 0.5f}, position, {150, 56}, face);
  auto* label = b->transform().Find("Label")->gameObject()->GetComponent<Text>();
  label->fontSize = 20;
  if (price) {
    // Lifts the caption's lower edge by 22, leaving 34 of the 56 units to it and room for the
    // price below.
    label->gameObject()->GetComponent<RectTransform>()->Stretch(0, 22, 0, 0);
    *price = MakeText(s, &b->transform(), "Price", "", {0.5f, 0}, {0, 14}, {140, 24}, 18);
  }
  return b;
}

// The card template, filled and cloned once per song by the menu.
GameObject* MakeCardTemplate(Scene& s, Transform* content, FreePlayMenuManager* menu) {
  GameObject* card = MakeImage(s, content, "Card", {0.5f, 1}, {0, 0}, kCardSize, art::Panel());
  card->GetComponent<Image>()->raycastTarget = false;  // a drag on a card scrolls the list
  card->GetComponent<Image>()->type = Image::Type::Sliced;
  auto* parts = card->AddComponent<FreePlaySongContainer>();
  Transform* c = &card->transform;

  GameObject* logo = MakeImage(s, c, "Logo", {0, 0.5f}, {75, 0}, {120, 120}, nullptr);
  logo->GetComponent<Image>()->raycastTarget = false;
  parts->playerLogo = logo->GetComponent<Image>();
  // The lock sits on the cover's top corner, clear of the title across the cover's foot.
  GameObject* lock = MakeImage(s, c, FreePlaySongContainer::kLock, {0, 0.5f}, {118, 40}, {44, 44},
                               art::Icon("lock"));
  lock->GetComponent<Image>()->raycastTarget = false;
  parts->lockImg = lock;
  Text* name = MakeText(s, c, "Name", "", {0, 0.5f}, {245, 50}, {200, 32}, 20);
  name->bold = true;
  parts->songName = name;
  parts->details = MakeText(s, c, "Details", "", {0, 0.5f}, {245, 24}, {190, 20}, 14);
  parts->details->color = Color::Rgb(0xd8d0f0);
  parts->bestTxt = MakeText(s, c, "Best", "", {0, 0.5f}, {245, 4}, {190, 18}, 12);
  // The three difficulties; the chosen one is lit and PLAY starts it.
  float x = 245 - kDiffStep;
  for (int d : kDiffsEasyFirst) {
    std::string caption = DifficultyName(d);
    for (char& ch : caption) ch = static_cast<char>(ch - 'a' + 'A');
    Button* b = MakeButton(s, c, DifficultyControlName(d), caption, {0, 0.5f}, {x, -38}, kDiffSize,
                           kDiffOff);
    GameObject* label = b->transform().Find("Label")->gameObject();
    label->GetComponent<Text>()->fontSize = 13;
    label->GetComponent<RectTransform>()->Stretch(0, 17, 0, 0);
    MakeText(s, &b->transform(), MySongsMenu::kNotesName, "", {0.5f, 0}, {0, 11}, {kDiffSize.x, 16},
             11);
    b->onClick.Add(Binding(menu, &FreePlayMenuManager::ChooseDifficulty, b->gameObject()));
    x += kDiffStep;
  }

  // The rate under PLAY: slower, the rate, faster.
  GameObject* rate = MakeImage(s, c, FreePlaySongContainer::kRate, {1, 0.5f}, {-85, -52},
                               kRateRowSize, nullptr, Color::Clear());
  rate->GetComponent<Image>()->raycastTarget = false;
  Transform* r = &rate->transform;
  const std::pair<const char*, const char*> steps[] = {{"Slower", "-"}, {"Faster", "+"}};
  for (const auto& [stepName, caption] : steps) {
    const bool slower = std::string_view(stepName) == "Slower";
    Button* b = MakeButton(s, r, stepName, caption, {slower ? 0.0f : 1.0f, 0.5f},
                           {slower ? kRateStepSize.x / 2 : -kRateStepSize.x / 2, 0}, kRateStepSize,
                           kDiffOff);
    b->onClick.Add(slower ? Binding(menu, &FreePlayMenuManager::SlowerRate, b->gameObject())
                          : Binding(menu, &FreePlayMenuManager::FasterRate, b->gameObject()));
  }
  MakeText(s, r, "Value", "1.0x", {0.5f, 0.5f}, {0, 0}, {kRateRowSize.x - 2 * kRateStepSize.x, 28},
           16)
      ->bold = true;

  GameObject* index = s.CreateObject(FreePlaySongContainer::kIndex, c);
  GameObject* week = s.CreateObject(FreePlaySongContainer::kWeek, c);

  Button* play =
      MakeCardButton(s, c, FreePlaySongContainer::kPlay, "PLAY", {-85, 0}, Color::Rgb(0x2e9d4f));
  Animator* playAnim = play->gameObject()->AddComponent<Animator>();
  playAnim->controller = art::PressedControl();
  playAnim->SetEnabled(false);
  play->onClick.Add(Binding(menu, &FreePlayMenuManager::SaveWeek, week));
  play->onClick.Add(Binding(menu, &FreePlayMenuManager::PlaySong, index));
  parts->playBnt = play->gameObject();
  // Over PLAY, as the rate is under it (UNLOCK takes this place on a locked card).
  Button* practice = MakeButton(s, c, FreePlaySongContainer::kPractice, "PRACTICE", {1, 0.5f},
                                {-85, 49}, {150, 30}, Color::Rgb(0x2b7a9a));
  practice->transform().Find("Label")->gameObject()->GetComponent<Text>()->fontSize = 16;
  practice->onClick.Add(Binding(menu, &FreePlayMenuManager::PracticeSong, index));
  parts->practiceBtn = practice->gameObject();

  Text* unlockPrice = nullptr;
  Button* unlock = MakeCardButton(s, c, FreePlaySongContainer::kUnlock, "UNLOCK", {-85, 32},
                                  Color::Rgb(0xe8891a), &unlockPrice);
  unlock->onClick.Add(Binding(menu, &FreePlayMenuManager::UnlockSong, name));
  parts->unlockBtn = unlock->gameObject();
  parts->unlockBtn_price = unlockPrice;

  Text* outPrice = nullptr;
  Button* out = MakeCardButton(s, c, FreePlaySongContainer::kOutOfCoins, "OUT OF COINS", {-85, 32},
                               Color::Rgb(0x7a7a7a), &outPrice);
  out->interactable = false;
  parts->outofcoinsBtn = out->gameObject();
  parts->outofcoinsBtn_price = outPrice;

  Button* tryOnce = MakeCardButton(s, c, FreePlaySongContainer::kTryOneTime, "TRY 1 TIME",
                                   {-85, -34}, Color::Rgb(0x6a4c93));
  tryOnce->onClick.Add(Binding(menu, &FreePlayMenuManager::WatchOnetimeToUnlockSong, name));
  parts->tryOneTimeBtn = tryOnce->gameObject();
  return card;
}

void BuildFreePlayModeScene(Scene& s) {
  MakeMenuMusic(s);
  MakeBannerSpot(s);
  FreePlayMenuManager* menu =
      s.CreateObject("FreePlayMenuManager")->AddComponent<FreePlayMenuManager>();
  for (int i = 0; i < paths::kFreePlaySongCount; ++i)
    menu->listSongs.push_back(LoadFreePlayCard(i));

  GameObject* canvas = MakeCanvas(s);
  Transform* c = &canvas->transform;
  MakeBackground(s, c, art::Backdrop(2));

  // The list first, so the header is drawn over the cards scrolled under it and takes their
  // presses.
  GameObject* viewport =
      MakeImage(s, c, "List", {0.5f, 0.5f}, {0, 0}, {0, 0}, nullptr, Color::Clear());
  viewport->GetComponent<RectTransform>()->Stretch(0, kBannerRoom, 0, kHeaderHeight);
  canvas->AddComponent<FreePlayShape>()->list =
      Ref<RectTransform>(viewport->GetComponent<RectTransform>());
  viewport->AddComponent<RectMask>();
  auto* scroller = viewport->AddComponent<SongListScroller>();
  scroller->itemHeight = kCardSize.y;
  GameObject* content = s.CreateObject("Content", &viewport->transform);
  content->AddComponent<RectTransform>()->Stretch();
  scroller->content = content->GetComponent<RectTransform>();
  menu->songContainerTemplate = MakeCardTemplate(s, &content->transform, menu);

  GameObject* header = MakeImage(s, c, "Header", {0.5f, 1}, {0, -kHeaderHeight / 2},
                                 {540, kHeaderHeight}, art::Panel(), Color::Rgb(0x8080a0));
  // Across the whole top, under a notch too: BACK at the left, the coins at the right.
  auto* headerRect = header->GetComponent<RectTransform>();
  headerRect->anchorMin = {0, 1};
  headerRect->anchorMax = {1, 1};
  headerRect->sizeDelta = {0, kHeaderHeight};
  headerRect->bleed = true;
  header->GetComponent<Image>()->type = Image::Type::Sliced;
  Transform* hd = &header->transform;
  Button* back =
      MakeButton(s, hd, "BackButton", "BACK", {0, 0.5f}, {90, 0}, {150, 64}, Color::Rgb(0x555555));
  back->onClick.Add(Binding(menu, &FreePlayMenuManager::BackButton));
  MakeText(s, hd, "Title", "FREE PLAY", {0.5f, 0.5f}, {0, 22}, {200, 50}, 30)->bold = true;
  // Under the title: the plays kept to watch again.
  MakeButton(s, hd, "RecentPlaysButton", "RECENT PLAYS", {0.5f, 0.5f}, {0, -34}, {190, 44},
             Color::Rgb(0x2f6fd6))
      ->onClick.Add(Binding(menu, &FreePlayMenuManager::OpenRecentPlays));
  MakeImage(s, hd, "CoinIcon", {1, 0.5f}, {-135, 0}, {40, 40}, art::Icon("coin"))
      ->GetComponent<Image>()
      ->raycastTarget = false;
  Text* coins = MakeText(s, hd, "Coins", "", {1, 0.5f}, {-55, 0}, {100, 50}, 26);
  coins->alignment = TextAlign::Left;
  menu->coins_txt = coins;

  menu->backgroundAnim = MakeTransitionPanel(s, c);

  menu->loadingPnl = BuildLoadingPanel(s, c);

  // The first card that can be played has the focus, else the first card's offer (its unlock or
  // its try) rather than its difficulties; the list scrolls to whatever takes it.
  auto* focus = canvas->AddComponent<FocusScope>();
  focus->main = [content = Ref<GameObject>(content)]() -> Button* {
    if (!content) return nullptr;
    const auto first = [&](std::initializer_list<const char*> offers) -> Button* {
      for (Transform* card : content->transform.children()) {
        if (!card->gameObject()->activeSelf()) continue;
        for (const char* offer : offers)
          if (Transform* t = card->Find(offer))
            if (auto* b = t->gameObject()->GetComponent<Button>();
                b && b->isActiveAndEnabled() && b->interactable)
              return b;
      }
      return nullptr;
    };
    if (Button* play = first({FreePlaySongContainer::kPlay})) return play;
    return first({FreePlaySongContainer::kUnlock, FreePlaySongContainer::kTryOneTime});
  };
  focus->BackIsClickOf(back);

  GameObject* previewObj = s.CreateObject("SongPreview");
  auto* previewSource = previewObj->AddComponent<AudioSource>();
  previewSource->group = AudioGroup::Music;
  previewSource->loop = false;
  previewSource->playOnAwake = false;
  auto* preview = previewObj->AddComponent<SongPreview>();
  preview->source = Ref<AudioSource>(previewSource);
  menu->preview = Ref<SongPreview>(preview);

  // The player's own songs join the list after the built-in cards (this starts after the menu).
  auto* mine = s.CreateObject("MySongsMenu")->AddComponent<MySongsMenu>();
  mine->preview = Ref<SongPreview>(preview);
  mine->content = content;
  mine->loadingPnl = menu->loadingPnl;
  mine->backgroundAnim = menu->backgroundAnim;
}

}  // namespace

// RegisterGameplay also registers the content loaders, so that call must stay harmless when
// repeated.
void RegisterFreePlayModeScene() {
  RegisterContentLoaders();
  SceneManager::Register(kFreePlayModeScene, BuildFreePlayModeScene);
}

}  // namespace arrowsong
