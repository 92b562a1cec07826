/*
 * Builds the free-play list by copying a template card for each song, then handles the presses on
 * those cards: preview, unlocking with coins or a rewarded ad, difficulty, rate, practice and
 * play. The handlers get the pressed object or the song's label and find the card as its parent;
 * the card's FreePlaySongContainer holds the song's index, week and picked difficulty. Prices,
 * unlocks and coins live in Prefs under keys made from the song's name. Starting a song sets
 * starting_, which holds off further previews until the scene changes.
 */
#include "menus/free_play_menu_manager.hpp"

#include <algorithm>
#include <stdexcept>

#include "art/art.hpp"
#include "content/play_rate.hpp"
#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "content/resource_paths.hpp"
#include "menus/free_play_song_container.hpp"
#include "menus/loading.hpp"
#include "menus/main_menu_manager.hpp"
#include "menus/menu_manager.hpp"
#include "menus/my_songs_menu.hpp"
#include "menus/recent_plays_menu.hpp"
#include "menus/song_summary.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/prefs.hpp"
#include "services/advertisements.hpp"

namespace arrowsong {
namespace {

using Card = FreePlaySongContainer;

// A direct child of a card, by name.
GameObject& Part(GameObject& card, const char* name) {
  // For children a card must have; a missing one throws. Children a card may lack, such as
  // practice and the rate row, are looked up with Find and tested instead.
  Transform* t = card.transform.Find(name);
  if (!t) throw std::logic_error("the card " + card.name + " has no \"" + name + "\"");
  return *t->gameObject();
}

void SetShown(GameObject& o, bool shown) {
  if (o.activeSelf() != shown) o.SetActive(shown);
}

// Looks one level up only, so a control nested deeper in the card would give the wrong object.
GameObject& CardOf(const GameObject& label) {
  Transform* parent = label.transform.parent();
  if (!parent) throw std::logic_error(label.name + " is not on a card");
  return *parent->gameObject();
}

// The song of the card that `part` is on.
const FreePlaySongContainer& SongOf(const GameObject& part) {
  // The containers are disabled once SetupContent has filled them, and this still depends on
  // finding them.
  const auto* song = CardOf(part).GetComponent<FreePlaySongContainer>();
  if (!song || song->index < 0) throw std::logic_error(part.name + " is not on a song's card");
  return *song;
}

}  // namespace

void FreePlayMenuManager::Start() {
  // Done once per store of Prefs, because LoadPrices also locks the songs again; repeating it
  // would undo unlocks. The flag is committed in one transaction with the prices, and all of it
  // before SetupContent reads the lock states.
  if (Prefs::GetInt(keys::kRunForFirstTime) == 0) {
    Prefs::Transaction tx;
    LoadPrices();
    Prefs::SetInt(keys::kRunForFirstTime, 1);
    tx.Commit();
  }
  coins_txt->text = std::to_string(Prefs::GetInt(keys::kCoins));
  SetupContent();
}

void FreePlayMenuManager::Update() {
  // PlaySong and PracticeSong stop the preview, and a card that keeps the focus would otherwise
  // start it again while the next scene is awaited.
  if (starting_) return;
  // Focus on a button directly on a card previews that card's song. The card must sit under the
  // same parent as the template, which keeps out containers in other places.
  if (Button* focused = Focus::Current())
    if (Transform* card = focused->transform().parent())
      if (auto* parts = card->gameObject()->GetComponent<FreePlaySongContainer>();
          parts && parts->index >= 0 && card->parent() == songContainerTemplate->transform.parent())
        PreviewSong(parts->index);
}

void FreePlayMenuManager::PreviewSong(int index) {
  SongPreview* p = preview.get();
  if (!p || starting_ || index < 0 || static_cast<size_t>(index) >= listSongs.size() ||
      !listSongs[static_cast<size_t>(index)].unavailable.empty())
    return;
  // A preview is optional: a song list that fails to load, or one with fewer instrumentals than
  // there are cards (at() throws), costs a warning and leaves the menu usable.
  try {
    const auto all = Resources::Load<AllFreePlaySongs>(paths::kAllFreePlaySongs);
    const ClipAsset& inst = all->listInst.at(static_cast<size_t>(index));
    // Tries the path with .ogg, then .wav, then as it stands; if none resolves, Play gets an empty
    // path.
    p->Play(Resources::Resolve(inst.path, {".ogg", ".wav", ""}).value_or(std::filesystem::path()));
  } catch (const std::exception& e) {
    Debug::LogWarning("no preview of card " + std::to_string(index) + ": " + e.what());
  }
}

// Writes 0 to the unlock keys as well as the prices, so it is fit for the first run only.
void FreePlayMenuManager::LoadPrices() {
  for (const FreePlaySong& song : listSongs) {
    if (!song.unavailable.empty()) continue;
    Prefs::SetInt(keys::SongPriceKey(song.songNames), song.price);
    Prefs::SetInt(keys::SongUnlockedKey(song.songNames), 0);
  }
}

void FreePlayMenuManager::SetupContent() {
  GameObject& tmpl = *songContainerTemplate;
  // Read once for the whole list. Cards are not redrawn when coins are spent later, so a card may
  // go on offering an unlock that is no longer affordable; UnlockSong therefore asks coins::Spend
  // again.
  const int balance = Prefs::GetInt(keys::kCoins);
  for (size_t i = 0; i < listSongs.size(); ++i) {
    const FreePlaySong& song = listSongs[i];
    GameObject* card = GameObject::Instantiate(tmpl, tmpl.transform.parent());
    // Named after its song, so a card can be found by what it shows.
    card->name = song.songNames;
    auto* parts = card->GetComponent<FreePlaySongContainer>();
    if (!parts) throw std::logic_error("the card template has no FreePlaySongContainer");
    parts->songName->text = song.songNames;
    // Set before ShowDifficulty, which throws on a negative index and uses it to look up the
    // song's name for the best score.
    parts->index = static_cast<int>(i);
    parts->week = song.week;
    // These children now carry the number as their name and can no longer be found by Card::kIndex
    // or Card::kWeek; code that needs the values reads the container's index and week.
    Part(*card, Card::kIndex).name = std::to_string(i);
    Part(*card, Card::kWeek).name = std::to_string(song.week);
    if (!song.unavailable.empty()) {
      // Shown locked with nothing to press: the rest of the list and Back still work.
      card->name = "Unavailable " + std::to_string(i + 1);
      parts->songName->text = kUnavailableCard;
      parts->playerLogo->SetEnabled(false);  // no logo to show: no blank square either
      for (const Ref<GameObject>* b : {&parts->unlockBtn, &parts->playBnt, &parts->practiceBtn,
                                       &parts->outofcoinsBtn, &parts->tryOneTimeBtn})
        HideObject(*b, "card button");
      if (Transform* rate = card->transform.Find(Card::kRate)) rate->gameObject()->SetActive(false);
      for (int d : kDiffsEasyFirst)
        if (Transform* t = card->transform.Find(DifficultyControlName(d)))
          t->gameObject()->SetActive(false);
      ShowObject(parts->lockImg, "lockImg");
      // The container still holds index and week. PreviewSong tells such a card by the song's
      // unavailable text, not by the container's state.
      parts->SetEnabled(false);
      continue;
    }
    // A card starts on the normal charts; its difficulty controls pick another.
    ShowDifficulty(*card, kDiffNormal);
    ShowSummary(*card, static_cast<int>(i), song);
    parts->playerLogo->sprite = art::SongCover(song.songNames, song.week);
    if (Prefs::GetInt(keys::SongUnlockedKey(song.songNames)) == 1) {
      HideObject(parts->unlockBtn, "unlockBtn");
      ShowObject(parts->playBnt, "playBnt");
      if (parts->practiceBtn) ShowObject(parts->practiceBtn, "practiceBtn");
      HideObject(parts->outofcoinsBtn, "outofcoinsBtn");
      HideObject(parts->tryOneTimeBtn, "tryOneTimeBtn");
      HideObject(parts->lockImg, "lockImg");
    } else {
      // A locked card offers either the unlock or the out-of-coins button, each with the price,
      // and the one-time button in the place of play and practice.
      ShowObject(parts->lockImg, "lockImg");
      if (balance > song.price) {
        ShowObject(parts->unlockBtn, "unlockBtn");
        HideObject(parts->outofcoinsBtn, "outofcoinsBtn");
        parts->unlockBtn_price->text = std::to_string(song.price);
      } else {
        HideObject(parts->unlockBtn, "unlockBtn");
        ShowObject(parts->outofcoinsBtn, "outofcoinsBtn");
        parts->outofcoinsBtn_price->text = std::to_string(song.price);
      }
      HideObject(parts->playBnt, "playBnt");
      if (parts->practiceBtn) HideObject(parts->practiceBtn, "practiceBtn");
      ShowObject(parts->tryOneTimeBtn, "tryOneTimeBtn");
      // The rate row sits where TRY 1 TIME does; it comes with PLAY.
      if (Transform* rate = card->transform.Find(Card::kRate)) rate->gameObject()->SetActive(false);
    }
    // The engine has no component removal; a disabled container is as inert.
    parts->SetEnabled(false);
  }
  // Hidden and not destroyed: Update and StepRate still reach the list through the template's
  // parent.
  SetShown(tmpl, false);
}

// The label's text is the key for the price and the unlock, so it must be exactly the song's name,
// and the label must sit directly on the card.
void FreePlayMenuManager::UnlockSong(Text* name) {
  if (!name) throw std::invalid_argument("UnlockSong: no song-name label");
  const std::string song = name->text;
  GameObject& card = CardOf(*name->gameObject());
  const int price = Prefs::GetInt(keys::SongPriceKey(song));
  // The coins are taken with the unlock, so leaving during the count-down cannot unlock for free
  // and a second unlock cannot spend coins that the first one already took.
  const std::optional<int> balance = coins::Spend(price, keys::SongUnlockedKey(song));
  // An empty result means the coins were refused. The card then swaps its unlock button for the
  // out-of-coins one, with the price taken from listSongs.
  if (!balance) {
    SetShown(Part(card, Card::kUnlock), false);
    GameObject& out = Part(card, Card::kOutOfCoins);
    for (const FreePlaySong& s : listSongs)
      if (s.songNames == song)
        if (Transform* label = out.transform.Find("Price"))
          if (auto* t = label->gameObject()->GetComponent<Text>())
            t->text = std::to_string(s.price);
    SetShown(out, true);
    return;
  }
  // Only the shown number counts down; the stored coins are already spent, and the card opens
  // without waiting for it.
  StartRoutine(waitThenDecreaseCoin(price, *balance));
  ShowUnlocked(card);
}

// An unlocked card at once looks as it will on the next visit: play offered, lock gone.
void FreePlayMenuManager::ShowUnlocked(GameObject& card) {
  SetShown(Part(card, Card::kPlay), true);
  if (Transform* practice = card.transform.Find(Card::kPractice))
    SetShown(*practice->gameObject(), true);
  // The rate row was hidden while the card was locked, so it has to come back together with play.
  if (Transform* rate = card.transform.Find(Card::kRate)) SetShown(*rate->gameObject(), true);
  SetShown(Part(card, Card::kUnlock), false);
  SetShown(Part(card, Card::kTryOneTime), false);
  SetShown(Part(card, Card::kOutOfCoins), false);
  SetShown(Part(card, Card::kLock), false);
}

// Shows one step per frame, from the balance before the purchase. With a price of 100 and a step
// of 30 it shows from, from - 30, from - 60 and from - 90, and then the stored balance.
// CountdownStep must not return 0, as the price is divided by it.
Routine FreePlayMenuManager::waitThenDecreaseCoin(int price, int from) {
  const int j = CountdownStep(price);
  for (int i = 0; i <= price / j; ++i) {
    coins_txt->text = std::to_string(from - i * j);
    co_await Wait::EndOfFrame();
  }
  // Ends on the stored balance, which a step that does not divide the price would miss.
  coins_txt->text = std::to_string(Prefs::GetInt(keys::kCoins));
}

void FreePlayMenuManager::WatchOnetimeToUnlockSong(Text* name) {
  if (!name) throw std::invalid_argument("WatchOnetimeToUnlockSong: no song-name label");
  // The ad answers later and passes just a bool, so the song and its label are kept in members for
  // TryOneTimeCallback. A second request before the answer would replace them.
  txt = name->text;
  container = name->gameObject();
  ShowRewardedAdOrWarn(
      RewardedVideoManager::rewardedCallBack(this, &FreePlayMenuManager::TryOneTimeCallback),
      "the song");
}

// On true it sets the same key as a purchase and takes no coins; on false the card stays as it
// was.
void FreePlayMenuManager::TryOneTimeCallback(bool val) {
  if (!val) return;
  Prefs::SetInt(keys::SongUnlockedKey(txt), 1);
  ShowUnlocked(CardOf(*container));
}

void FreePlayMenuManager::SaveWeek(GameObject* obj) {
  if (!obj) throw std::invalid_argument("SaveWeek: no week object");
  Prefs::SetInt(keys::kWeek, SongOf(*obj).week);
}

// Keeps the choice in chosen_, because the scene is loaded by a routine after this call has
// returned and load_ needs it then. The card's index, week and difficulty come from its container,
// the rate from the value shared by the list.
void FreePlayMenuManager::PlaySong(GameObject* obj) {
  if (!obj) throw std::invalid_argument("PlaySong: no index object");
  const FreePlaySongContainer& song = SongOf(*obj);
  chosen_ = SongChoice::FreePlay(song.index, song.week, song.diff);
  chosen_.options.rate = play_rate::FromPercent(PickedRatePercent());
  starting_ = true;
  if (SongPreview* p = preview.get()) p->Stop();
  backgroundAnim->SetEnabled(true);
  Animator* play = Part(CardOf(*obj), Card::kPlay).GetComponent<Animator>();
  if (!play) throw std::logic_error("the card's Play control has no animation controller");
  play->SetEnabled(true);
  // A built-in card, not a song of the songs folder.
  chosen_.Store();
  PaintStageAhead(gameObject(), chosen_.week);
  StartRoutine(waitThenLoadScene());
}

// Unlike PlaySong it changes scene at once, with no animation or loading panel, so a local choice
// is enough and chosen_ is left alone.
void FreePlayMenuManager::PracticeSong(GameObject* obj) {
  if (!obj) throw std::invalid_argument("PracticeSong: no index object");
  if (starting_) return;
  const FreePlaySongContainer& song = SongOf(*obj);
  SongChoice practice = SongChoice::FreePlay(song.index, song.week, song.diff);
  practice.options.practice = true;
  // The practice starts at the rate picked under PLAY; its set-up can pick another.
  practice.options.rate = play_rate::FromPercent(PickedRatePercent());
  starting_ = true;
  if (SongPreview* p = preview.get()) p->Stop();
  // Handed over before the load, so the choice is in place by the time the next scene starts.
  HandSongChoice(practice);
  SceneManager::LoadScene(kPracticeScene);
}

void FreePlayMenuManager::ChooseDifficulty(GameObject* control) {
  if (!control) throw std::invalid_argument("ChooseDifficulty: no difficulty control");
  // The control is recognised by its object name, so renaming a difficulty control in the scene
  // without DifficultyControlName ends in the throw below.
  for (int d : kDiffsEasyFirst)
    if (control->name == DifficultyControlName(d)) {
      GameObject& card = CardOf(*control);
      ShowDifficulty(card, d);
      // The container needs no test here: ShowDifficulty has already thrown if the card has none
      // or its index is negative.
      PreviewSong(card.GetComponent<FreePlaySongContainer>()->index);
      return;
    }
  throw std::logic_error(control->name + " is not a difficulty control");
}

// Records the difficulty on the card and redraws what depends on it or on the rate: the button
// faces, the best score and the rate label. The best score is kept per difficulty and rate, so
// both ChooseDifficulty and StepRate come through here.
void FreePlayMenuManager::ShowDifficulty(GameObject& card, int diff) {
  auto* parts = card.GetComponent<FreePlaySongContainer>();
  if (!parts || parts->index < 0) throw std::logic_error(card.name + " is not a song's card");
  parts->diff = diff;
  for (int d : kDiffsEasyFirst)
    if (Transform* t = card.transform.Find(DifficultyControlName(d)))
      if (auto* face = t->gameObject()->GetComponent<Image>())
        face->color = d == diff ? kChosenFace : kOtherFace;
  const int rate = PickedRatePercent();
  if (Text* best = parts->bestTxt.get())
    best->text =
        keys::BestLine({listSongs.at(static_cast<size_t>(parts->index)).songNames}, diff, rate);
  if (Transform* t = card.transform.Find(Card::kRateValue))
    if (auto* value = t->gameObject()->GetComponent<Text>())
      value->text = play_rate::Label(play_rate::FromPercent(rate));
}

// Holds one rate for all cards. It is taken from the run's rate at first use and then outlives
// this menu, so a later visit in the same run finds the last pick. The reference lets StepRate
// write to it.
int& FreePlayMenuManager::PickedRatePercent() {
  static int percent = play_rate::NearestPercent(play_rate::RunRate());
  return percent;
}

void FreePlayMenuManager::SlowerRate(GameObject* control) {
  if (!control) throw std::invalid_argument("SlowerRate: no rate control");
  StepRate(-play_rate::kStepPercent);
}

void FreePlayMenuManager::FasterRate(GameObject* control) {
  if (!control) throw std::invalid_argument("FasterRate: no rate control");
  StepRate(play_rate::kStepPercent);
}

void FreePlayMenuManager::StepRate(int percent) {
  int& picked = PickedRatePercent();
  // Clamped after the step, so a press at either end leaves the rate on the limit.
  picked = std::clamp(picked + percent, play_rate::kMinPercent, play_rate::kMaxPercent);
  GameObject& tmpl = *songContainerTemplate;
  Transform* list = tmpl.transform.parent();
  if (!list) return;
  // The rate is shared, so the song cards with a rate row are redrawn, each with its own
  // difficulty. The template is a child of the same list and is skipped.
  for (int i = 0; i < list->childCount(); ++i) {
    GameObject& card = *list->GetChild(i)->gameObject();
    const auto* parts = card.GetComponent<FreePlaySongContainer>();
    if (&card != &tmpl && parts && parts->index >= 0 && card.transform.Find(Card::kRate))
      ShowDifficulty(card, parts->diff);
  }
}

// Reads the song's charts for the note count on each difficulty control; length and tempo come
// from the normal chart alone. The charts go from easy upwards, so if one cannot be read, the
// counts before it stay and the later ones are missing.
void FreePlayMenuManager::ShowSummary(GameObject& card, int index, const FreePlaySong& song) {
  auto* parts = card.GetComponent<FreePlaySongContainer>();
  try {
    const auto all = Resources::Load<AllFreePlaySongs>(paths::kAllFreePlaySongs);
    for (int d : kDiffsEasyFirst) {
      const ChartSummary s = SummarizeChart(FreePlayChart(*all, index, song.week, d).get()->text);
      if (Transform* t =
              card.transform.Find(DifficultyControlName(d) + "/" + MySongsMenu::kNotesName))
        t->gameObject()->GetComponent<Text>()->text = std::to_string(s.notes);
      if (d == kDiffNormal && parts->details)
        parts->details->text = LengthAndTempo(s.seconds, s.bpm);
    }
  } catch (const std::exception& e) {
    // The card still plays (or says why when it starts); it only lacks its figures.
    Debug::LogWarning("the charts of " + song.songNames +
                      " cannot be read for its card: " + e.what());
  }
}

// The first wait leaves the play animation on screen before the panel covers it; the second keeps
// the panel up for a while before load_ changes the scene.
Routine FreePlayMenuManager::waitThenLoadScene() {
  co_await Wait::Seconds(kPanelDelaySeconds);
  ShowObject(loadingPnl, "loadingPnl");
  co_await Wait::Seconds(kLoadDelaySeconds);
  load_();
}

// The choice has to be handed over before LoadScene, since it tells the gameplay scene which song,
// difficulty and rate to run.
void FreePlayMenuManager::load_() {
  HandSongChoice(chosen_);
  SceneManager::LoadScene(kGameplayScene);
}

void FreePlayMenuManager::BackButton() { SceneManager::LoadScene(kGameModesScene); }

void FreePlayMenuManager::OpenRecentPlays() { SceneManager::LoadScene(kRecentPlaysScene); }

}  // namespace arrowsong
