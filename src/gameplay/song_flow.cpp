/*
 * Steers a song from start to result and picks what is played next. Begin stamps the start times
 * and MarkStarted sets the clock going; after that Decide turns the bar or the end of the audio
 * into a result, and LoopDue tells when a practice section comes round. Pausing and deciding both
 * set `stopped`.
 */
#include "gameplay/song_flow.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gameplay/judgement.hpp"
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
  // Before the audio ends, only a bar above 0.98 decides, and with noFail_ not even that. At the
  // end a bar of exactly 0.5 is a loss, as DecideNow compares strictly.
  if (!clock_->AudioOver() && (noFail_ || shownBar <= Scorer::kLoseAbove)) return std::nullopt;
  return DecideNow(shownBar);
}

bool SongFlow::DecideNow(float shownBar) { return End(shownBar < Scorer::kStartBar); }

bool SongFlow::End(bool won) {
  endTime_ = Time::time;
  // Stopped first: a panel that fails to open must not bring the decision back next frame.
  stopped = true;
  return won;
}

void SongFlow::SetSection(const PlayOptions& options) {
  const auto seconds = [](double s) { return std::isfinite(s) ? std::max(0.0, s) : 0.0; };
  from_ = seconds(options.SectionStart());
  // An end at or before the start drops the loop; negative or non-finite times count as 0.
  looping_ = options.looping() && seconds(options.loopB) > from_;
  until_ = looping_ ? seconds(options.loopB) : 0;
  leadIn_ = seconds(options.leadInSeconds);
  noFail_ = options.noFail;
  loops_ = 0;
}

// A section from 10 s with 3 s of lead-in plays from 7 s; one from 2 s plays from 0, leaving 2 s
// of lead.
double SongFlow::PlayFrom() const { return std::max(0.0, from_ - leadIn_); }

double SongFlow::sectionEnd() const {
  return looping_ ? until_ : std::numeric_limits<double>::infinity();
}

bool SongFlow::LoopDue(double songTime) const {
  if (!looping_ || !started || decided()) return false;
  // Waits out the late half of the window, so notes at the loop's end can still be struck.
  return songTime > until_ + kHitWindowHalfSeconds + kWindowEpsilon || clock_->AudioOver();
}

int SongFlow::CountInAt(double songTime) const {
  const double lead = from_ - PlayFrom();
  if (!(lead > 0) || songTime < PlayFrom() || songTime >= from_) return 0;
  const double beat = lead / kCountInBeats;
  // Counts down from kCountInBeats to 1. The 1e-9 keeps a rounding error right on a beat from
  // lifting the result to the next number.
  return std::clamp(static_cast<int>(std::ceil((from_ - songTime) / beat - 1e-9)), 1,
                    kCountInBeats);
}

void SongFlow::Won(const SongChoice& played, int weekSongs) {
  if (!played.freePlay()) StoryPlace() = PlaceAfterWin(StoryPlace(), weekSongs);
}

SongFlow::Next SongFlow::NextAfter(const SongChoice& played, int storyPlace, int freePlayCards) {
  if (!played.freePlay()) return {Next::From::Week, Again(played, storyPlace)};
  if (played.playerSong()) return {Next::From::Folder, played};
  // The last card wraps to the first: of 5 cards, 3 leads to 4 and 4 to 0.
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
  // Stands still once End has stamped endTime_.
  return (endTime_ >= 0 ? endTime_ : Time::time) - startGameTime_;
}

}  // namespace arrowsong
