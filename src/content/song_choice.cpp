/*
 * Builds the value that says what to play and carries it to the next scene. The factories fill a
 * SongChoice with the run's options, which Watching then replaces with the replay's own.
 * HandSongChoice parks it in one static slot until TakeHandedSongChoice empties it. Store and
 * FromStore are the separate path through the saved keys, which carries no options.
 */
#include "content/song_choice.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "content/play_rate.hpp"
#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "content/settings.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {

std::optional<SongChoice>& Handed() {
  static std::optional<SongChoice> handed;
  return handed;
}

// A choice starts at the run's rate (the command line's, or 1), with the settings' lane mods.
PlayOptions RunOptions() {
  PlayOptions options = PlayOptions::FromSettings();
  options.rate = play_rate::RunRate();
  return options;
}

}  // namespace

PlayOptions PlayOptions::FromSettings() {
  PlayOptions o;
  o.mods.mirror = settings::Get(settings::Id::Mirror) != 0;
  o.mods.shuffle = settings::Get(settings::Id::Shuffle) != 0;
  return o;
}

SongChoice SongChoice::Story(int week, int diff, int place) {
  return {Mode::Story, week, diff, place, {}, RunOptions()};
}

SongChoice SongChoice::FreePlay(int card, int week, int diff) {
  return {Mode::FreePlay, week, diff, card, {}, RunOptions()};
}

SongChoice SongChoice::PlayerSong(std::string folder, int week, int diff) {
  return {Mode::FreePlay, week, diff, 0, std::move(folder), RunOptions()};
}

SongChoice SongChoice::Watching(std::shared_ptr<const Replay> replay) {
  SongChoice c;
  switch (replay->mode) {
    case Replay::Mode::Story: c = Story(replay->week, replay->diff, replay->song); break;
    case Replay::Mode::FreePlay: c = FreePlay(replay->song, replay->week, replay->diff); break;
    case Replay::Mode::PlayerSong:
      c = PlayerSong(replay->playerFolder, replay->week, replay->diff);
      break;
  }
  // The factories above filled in the current settings and run rate; the replay's own must
  // overwrite them, or its presses would meet different lanes or timing.
  c.options.rate = replay->rate;
  c.options.mods = replay->mods;
  // Moved last, since every line above still reads through the pointer.
  c.options.watch = std::move(replay);
  return c;
}

void SongChoice::Store() const {
  Prefs::SetString(keys::kGameMode, freePlay() ? modes::kFreePlay : modes::kStoryMode);
  Prefs::SetInt(keys::kWeek, week);
  Prefs::SetInt(keys::kDiff, diff);
  // A story choice leaves the free-play keys as they were; FromStore checks the mode before it
  // looks at them.
  if (!freePlay()) return;
  if (playerSong()) {
    Prefs::SetString(kPlayerSongKey, playerFolder);
  } else {
    // FromStore asks for a folder song before the card, so one left here would win over this
    // choice.
    Prefs::DeleteKey(kPlayerSongKey);
    Prefs::SetInt(keys::kFreePlaySong, song);
  }
}

SongChoice SongChoice::FromStore(int storyPlace) {
  const int week = Prefs::GetInt(keys::kWeek);
  const int diff = Prefs::GetInt(keys::kDiff);
  if (Prefs::GetString(keys::kGameMode) != modes::kFreePlay) return Story(week, diff, storyPlace);
  if (auto folder = ChosenPlayerSong()) return PlayerSong(std::move(*folder), week, diff);
  return FreePlay(Prefs::GetInt(keys::kFreePlaySong), week, diff);
}

std::string ClockText(double seconds) {
  // Rounding to whole tenths before splitting lets carries work: 59.96 becomes 600 tenths,
  // "1:00.0". Negative and non-finite times show "0:00.0".
  const long tenths = std::isfinite(seconds) ? std::lround(std::max(0.0, seconds) * 10) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

int& StoryPlace() {
  static int place = 0;
  return place;
}

void HandSongChoice(SongChoice choice) { Handed() = std::move(choice); }

// The exchange empties the slot, so a second take gets nothing until another choice is handed
// over.
std::optional<SongChoice> TakeHandedSongChoice() { return std::exchange(Handed(), std::nullopt); }

}  // namespace arrowsong
