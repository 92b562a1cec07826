#pragma once
// The free play menu: one card per song, unlocking by coins or one rewarded ad, and the start of
// a song.

#include <string>
#include <vector>

#include "content/content_assets.hpp"
#include "content/song_choice.hpp"
#include "menus/song_preview.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {

class FreePlayMenuManager : public Component {
 public:
  static constexpr float kPanelDelaySeconds = 0.6f;
  static constexpr float kLoadDelaySeconds = 1.0f;
  // The name shown on a card that could not be loaded.
  static constexpr const char* kUnavailableCard = "UNAVAILABLE";

  Ref<Text> coins_txt;
  Ref<GameObject> songContainerTemplate;
  std::vector<FreePlaySong> listSongs;
  Ref<GameObject> loadingPnl;
  Ref<Animator> backgroundAnim;
  std::string txt;
  Ref<GameObject> container;
  // Plays a stretch of the song whose card has the focus or was pressed.
  Ref<SongPreview> preview;

  void Start() override;
  void Update() override;

  void UnlockSong(Text* name);
  void WatchOnetimeToUnlockSong(Text* name);
  void TryOneTimeCallback(bool val);
  void SaveWeek(GameObject* obj);
  void PlaySong(GameObject* obj);
  // The card's PRACTICE: its song, at the lit difficulty, on the practice set-up screen. Nothing
  // is stored.
  void PracticeSong(GameObject* obj);
  // A card's difficulty control: PLAY on that card starts this difficulty from now on.
  void ChooseDifficulty(GameObject* control);
  // A card's rate controls (Rate/Slower, Rate/Faster): every song of the menu, built-in or the
  // player's, plays at the rate picked, 0.05 slower or faster each press, 0.5x to 2.0x.
  void SlowerRate(GameObject* control);
  void FasterRate(GameObject* control);
  // The rate PLAY starts songs at, in percent: the run's rate until one is picked, then the
  // one picked, for the rest of the run.
  static int& PickedRatePercent();
  // The lit face of the chosen difficulty, and the others'.
  static constexpr Color kChosenFace = Color::Rgb(0x2e9d4f);
  static constexpr Color kOtherFace = Color::Rgb(0x4a4670);
  void BackButton();
  // The "Recent plays" screen, to watch a kept play.
  void OpenRecentPlays();
  void SetupContent();

 private:
  SongChoice chosen_;
  // Set once a song is on its way: no more previews.
  bool starting_ = false;
  void LoadPrices();
  Routine waitThenLoadScene();
  // Runs the coin label down from `from` by `price`, one step a frame; the coins are already taken.
  Routine waitThenDecreaseCoin(int price, int from);
  void ShowUnlocked(GameObject& card);
  // Steps the picked rate and shows it on every card, with the bests made at it.
  void StepRate(int percent);
  // Lights `diff` on the card and shows the best made on it at the picked rate, and that rate.
  void ShowDifficulty(GameObject& card, int diff);
  // Each difficulty's notes, and the song's length and tempo, on the card.
  void ShowSummary(GameObject& card, int index, const FreePlaySong& song);
  // The preview of the built-in song of card `index`.
  void PreviewSong(int index);
  void load_();
};

}  // namespace arrowsong
