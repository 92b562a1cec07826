#pragma once
// The "My songs" part of the free play menu: after the built-in cards, one card per song of the
// player's songs folder, read when the menu opens. A card shows the title and a control per
// difficulty; songs are free, with no price, lock or ad. A broken song is greyed with its error
// and has no controls. Listing reads headers only; the charts are then read one song a frame, and
// again when a difficulty is picked, so a song whose chart is broken greys out instead of
// starting.

#include <functional>
#include <string>
#include <vector>

#include "content/player_songs.hpp"
#include "content/song_choice.hpp"
#include "menus/song_preview.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"

namespace arrowsong {

class MySongsMenu : public Component {
 public:
  static constexpr const char* kHeaderName = "MySongs";
  static constexpr const char* kCardPrefix = "MySong ";  // + the song's folder name
  static constexpr const char* kErrorName = "Error";
  static constexpr const char* kNotesName = "Notes";  // on a difficulty control
  static constexpr const char* kNoSongsFolderHint =
      "Songs of your own play in the desktop game: there is no songs folder here";
  static constexpr const char* kAddName = "Add";  // the header's button, where there is one

  // Set where the game can ask the player for files to import (the browser's page, which has no
  // folders to copy songs into): the header then offers a button that calls it.
  static inline std::function<void()> pickFiles;
  // One line about the last import, shown in the header the next time the menu opens.
  static inline std::string importNotice;

  Ref<GameObject> content;  // the list column the cards join
  Ref<GameObject> loadingPnl;
  Ref<Animator> backgroundAnim;
  // Plays a stretch of the song whose card has the focus.
  Ref<SongPreview> preview;
  float itemWidth = 500, itemHeight = 150;

  // The songs as read when the menu opened, in their order.
  const std::vector<PlayerSong>& songs() const { return songs_; }

  void Start() override;
  void Update() override;
  // `choice` is a song's position times 3 plus the stored diff to play.
  void PlayMySong(int choice);
  // A card's PRACTICE: the song at its normal chart (or the nearest it has) on the practice
  // set-up screen, which can pick another.
  void PractiseMySong(int index);
  static constexpr const char* kPracticeName = "Practice";
  // The header's ADD button: asks the page for the files of a song to import.
  void AddSongs();

 private:
  void BuildCard(std::size_t index);
  // Reads the song's charts; greys its card with the problem when there is one. True when it
  // plays.
  bool CheckCharts(std::size_t index);
  void ShowBroken(std::size_t index);
  void Relayout();
  Routine waitThenLoadScene();

  std::vector<PlayerSong> songs_;
  std::vector<Ref<GameObject>> cards_;
  std::vector<bool> checked_;
  std::size_t nextCheck_ = 0;
  bool starting_ = false;
  SongChoice chosen_;
};

// The card control of a difficulty: "Easy", "Normal", "Hard".
std::string DifficultyControlName(int diff);

}  // namespace arrowsong
