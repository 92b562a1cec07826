#include "gameplay/song_flow.hpp"

#include "gameplay/scorer.hpp"
#include "gameplay/song_clock.hpp"
#include "platform/core/time.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {

bool SongFlow::Begin() {
  // Started already: a second start would play both tracks again and schedule every note twice.
  if (started) return false;
  startReal_ = Time::realtimeSinceStartup;
  startGameTime_ = Time::time;
  return true;
}

void SongFlow::MarkStarted() {
  clock_->Start();
  started = true;
}

void SongFlow::HoldMusicAndTime(bool hold) {
  Time::timeScale = hold ? 0 : 1;
  AudioListener::SetVolume(hold ? 0 : 1);
  AudioListener::SetPause(hold);
}

void SongFlow::Pause() {
  HoldMusicAndTime(true);
  stopped = true;
}

void SongFlow::Resume() {
  HoldMusicAndTime(false);
  stopped = false;
}

void SongFlow::Leave() {
  stopped = false;
  started = false;
  clock_->Stop();
}

std::optional<bool> SongFlow::Decide(float shownBar) {
  if (!clock_->AudioOver() && shownBar <= Scorer::kLoseAbove) return std::nullopt;
  return End(shownBar < Scorer::kStartBar);
}

bool SongFlow::End(bool won) {
  endTime_ = Time::time;
  // Stopped first: a panel that fails to open must not bring the decision back next frame.
  stopped = true;
  return won;
}

void SongFlow::Won(const SongChoice& played, int weekSongs) {
  if (!played.freePlay()) StoryPlace() = PlaceAfterWin(StoryPlace(), weekSongs);
}

SongFlow::Next SongFlow::NextAfter(const SongChoice& played, int storyPlace, int freePlayCards) {
  if (!played.freePlay()) return {Next::From::Week, Again(played, storyPlace)};
  if (played.playerSong()) return {Next::From::Folder, played};
  SongChoice next = SongChoice::FreePlay(NextFreePlayCard(played.song, freePlayCards), played.week);
  next.diff = played.diff;
  // The next song plays at the rate the player chose for this one.
  next.options.rate = played.options.rate;
  return {Next::From::Card, next};
}

SongChoice SongFlow::Again(const SongChoice& played, int storyPlace) {
  SongChoice again = played;
  if (!again.freePlay()) again.song = storyPlace;
  return again;
}

int SongFlow::PlaceAfterWin(int place, int weekSongs) {
  return place < weekSongs - 1 ? place + 1 : 0;
}

int SongFlow::NextFreePlayCard(int card, int cards) {
  return card >= 0 && card < cards - 1 ? card + 1 : 0;
}

double SongFlow::seconds() const {
  return (endTime_ >= 0 ? endTime_ : Time::time) - startGameTime_;
}

}  // namespace arrowsong
