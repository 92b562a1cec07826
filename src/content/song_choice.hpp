#pragma once
// What the player chose to play, as one value handed to the gameplay scene when it loads: story or
// free play, the week, the difficulty, and which song (the place in the week, the free-play card,
// or a song of the player's songs folder). Choosing also writes the stored keys, so a restart
// resumes where the player was; the gameplay never reads them back to find out what to play.

#include <memory>
#include <optional>
#include <string>

#include "content/replay.hpp"

namespace arrowsong {

// How a chosen song is played, beyond which song it is: handed with the choice, never stored.
// Each way of playing adds its own fields here (the rate, the lane mods, a practice section).
struct PlayOptions {
  // The song's speed, 0.5 to 2.0 in steps of 0.05; the pitch is kept.
  double rate = 1.0;
  // Mirror and the lane shuffle (its seed drawn as the song starts when it is 0).
  LaneMods mods;
  // Set to watch this replay: its presses play the song, the player's are not taken, and the play
  // neither pays, nor counts for bests, nor is recorded again.
  std::shared_ptr<const Replay> watch;

  // The lane mods the settings choose, at the rate 1 (a choice adds the run's rate).
  static PlayOptions FromSettings();

  // A practice play: it pays no coins, keeps no best and moves no story on.
  bool practice = false;
  // Chart seconds the play starts at; the notes before it are neither made nor counted.
  double startSeconds = 0;
  // A section played over and over, chart seconds [loopA, loopB): looping when loopB > loopA.
  // With a loop the play starts at loopA.
  double loopA = 0, loopB = 0;
  // Chart seconds of music, with a count-in, before the start and before each pass of the loop.
  double leadInSeconds = 0;
  // The bar never ends the song: only its music does (or the player).
  bool noFail = false;

  bool looping() const { return loopB > loopA; }
  // Where the notes of the play begin: the loop's start, or the chosen start.
  double SectionStart() const { return looping() ? loopA : startSeconds; }

  bool operator==(const PlayOptions&) const = default;
};

struct SongChoice {
  enum class Mode { Story, FreePlay };

  Mode mode = Mode::Story;
  int week = 0;
  int diff = 0;
  // Story: the song's place in the week. Free play: the catalogue's card index.
  int song = 0;
  // Free play of a song of the player's songs folder: its folder; empty for a built-in song.
  std::string playerFolder;
  PlayOptions options;

  static SongChoice Story(int week, int diff, int place);
  // A built-in card at a stored difficulty (normal unless another is picked on the card).
  static SongChoice FreePlay(int card, int week, int diff = 0);
  static SongChoice PlayerSong(std::string folder, int week, int diff);
  // The song of `replay`, played as it was, to watch it.
  static SongChoice Watching(std::shared_ptr<const Replay> replay);

  bool freePlay() const { return mode == Mode::FreePlay; }
  bool playerSong() const { return freePlay() && !playerFolder.empty(); }

  // Writes the keys a restart resumes from: the mode, the week, the difficulty and the free-play
  // card or the folder song (a built-in choice clears the folder song).
  void Store() const;
  // The choice the stored keys describe, with `storyPlace` as the story position (which is not
  // stored). Only for a gameplay scene opened with nothing handed to it: straight from the command
  // line or a script, which set the keys first.
  static SongChoice FromStore(int storyPlace);

  bool operator==(const SongChoice&) const = default;
};

// The story position: the song's place in its week, kept for the whole run and never stored.
int& StoryPlace();

// The practice set-up screen: where a song's PRACTICE leads, and where a practice goes back to.
inline constexpr const char* kPracticeScene = "Practice";

// A place in a song as the practice screens show it: "1:05.5".
std::string ClockText(double seconds);

// Hands `choice` to the scene that loads next, the gameplay or the practice set-up (the scene
// takes it once).
void HandSongChoice(SongChoice choice);
std::optional<SongChoice> TakeHandedSongChoice();

}  // namespace arrowsong
