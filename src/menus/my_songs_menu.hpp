#pragma once
// The "My songs" part of the free play menu: after the built-in cards, one card per song of the
// player's songs folder, read when the menu opens. A card shows the title and a control per
// difficulty; songs are free, with no price, lock or ad. A broken song is greyed with its error
// and has no controls.

#include <string>
#include <vector>

#include "content/player_songs.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"

namespace arrowsong {

class MySongsMenu : public Component {
 public:
  static constexpr const char* kHeaderName = "MySongs";
  static constexpr const char* kCardPrefix = "MySong ";  // + the song's folder name
  static constexpr const char* kErrorName = "Error";

  Ref<GameObject> content;  // the list column the cards join
  Ref<GameObject> loadingPnl;
  Ref<Animator> backgroundAnim;
  float itemWidth = 500, itemHeight = 150;

  // The songs as read when the menu opened, in their order.
  const std::vector<PlayerSong>& songs() const { return songs_; }

  void Start() override;
  // `choice` is a song's position times 3 plus the stored diff to play.
  void PlayMySong(int choice);

 private:
  void BuildCard(std::size_t index);
  Routine waitThenLoadScene();

  std::vector<PlayerSong> songs_;
  bool starting_ = false;
};

// The card control of a difficulty: "Easy", "Normal", "Hard".
std::string DifficultyControlName(int diff);

}  // namespace arrowsong
