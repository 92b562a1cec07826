#pragma once
// The parts of a free-play card, held on the card template while a card is being filled.

#include "platform/core/object.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {

class FreePlaySongContainer : public Component {
 public:
  // Card children the handlers find by name.
  static constexpr const char* kPlay = "Play";
  // Shown with Play: the song's practice set-up.
  static constexpr const char* kPractice = "Practice";
  static constexpr const char* kUnlock = "Unlock";
  static constexpr const char* kTryOneTime = "Try 1 Time";
  static constexpr const char* kOutOfCoins = "OUT OF COINS";
  static constexpr const char* kLock = "Lock";
  static constexpr const char* kIndex = "index";
  static constexpr const char* kWeek = "week";
  // The rate row under PLAY: its slower and faster controls and the rate between them.
  static constexpr const char* kRate = "Rate";
  static constexpr const char* kRateValue = "Rate/Value";
  // The difficulty controls are named as on a My songs card ("Easy", "Normal", "Hard"), each with
  // its chart's note count in a child "Notes".

  Ref<GameObject> unlockBtn;
  Ref<GameObject> playBnt;
  Ref<GameObject> practiceBtn;
  Ref<GameObject> outofcoinsBtn;
  Ref<GameObject> tryOneTimeBtn;
  Ref<Text> unlockBtn_price;
  Ref<Text> outofcoinsBtn_price;
  Ref<Text> songName;
  // The player's best of this song at the chosen difficulty.
  Ref<Text> bestTxt;
  // The song's length and tempo.
  Ref<Text> details;
  Ref<GameObject> lockImg;
  Ref<Image> playerLogo;
  // The card's song: its place in the catalogue and its week.
  int index = -1;
  int week = 0;
  // The stored difficulty PLAY starts (0 normal, 1 easy, 2 hard).
  int diff = 0;

  void RemapReferences(const CloneMap& map) override {
    map.Remap(unlockBtn);
    map.Remap(playBnt);
    map.Remap(practiceBtn);
    map.Remap(outofcoinsBtn);
    map.Remap(tryOneTimeBtn);
    map.Remap(unlockBtn_price);
    map.Remap(outofcoinsBtn_price);
    map.Remap(songName);
    map.Remap(bestTxt);
    map.Remap(details);
    map.Remap(lockImg);
    map.Remap(playerLogo);
  }
};

}  // namespace arrowsong
