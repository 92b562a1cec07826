#pragma once
// The free play menu: one card per song, unlocking by coins or one rewarded ad, and the start of
// a song.

#include <string>
#include <vector>

#include "content/content_assets.hpp"
#include "content/song_choice.hpp"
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

  void Start() override;

  void UnlockSong(Text* name);
  void WatchOnetimeToUnlockSong(Text* name);
  void TryOneTimeCallback(bool val);
  void SaveWeek(GameObject* obj);
  void PlaySong(GameObject* obj);
  // A card's difficulty control: PLAY on that card starts this difficulty from now on.
  void ChooseDifficulty(GameObject* control);
  // The lit face of the chosen difficulty, and the others'.
  static constexpr Color kChosenFace = Color::Rgb(0x2e9d4f);
  static constexpr Color kOtherFace = Color::Rgb(0x4a4670);
  void BackButton();
  void SetupContent();

 private:
  SongChoice chosen_;
  void LoadPrices();
  Routine waitThenLoadScene();
  // Runs the coin label down from `from` by `price`, one step a frame; the coins are already taken.
  Routine waitThenDecreaseCoin(int price, int from);
  void ShowUnlocked(GameObject& card);
  // Lights `diff` on the card and shows the best made on it.
  void ShowDifficulty(GameObject& card, int diff);
  // Each difficulty's notes, and the song's length and tempo, on the card.
  void ShowSummary(GameObject& card, int index, const FreePlaySong& song);
  void load_();
};

}  // namespace arrowsong
