#pragma once
// The song's flow: whether it has started, whether it stands still (paused, counting in or over),
// the pause and the resume of music and time together, the end decision and how long it ran, and
// what plays after it: again, or next.

#include <optional>

#include "content/song_choice.hpp"
#include "platform/core/object.hpp"

namespace arrowsong {

class SongClock;

// An Object, so the components it is handed to hold a Ref that reads empty once it is gone.
class SongFlow : public Object {
 public:
  explicit SongFlow(SongClock& clock) : clock_(&clock) {}
  // A copy that runs `clock`.
  SongFlow(const SongFlow& other, SongClock& clock) : SongFlow(other) { clock_ = &clock; }

  // The notes are scheduled and the music plays; false until the song starts and after it is left.
  bool started = false;
  // Paused, counting in or decided: presses are not taken and the bar holds.
  bool stopped = false;

  // The moment the music starts; false (and nothing done) if the song has started already.
  bool Begin();
  // The chart is scheduled: the song clock runs and the song has started.
  void MarkStarted();
  // The music and the song clock stop and go on together: game time, the music's volume and its
  // playback are held or let go as one.
  static void HoldMusicAndTime(bool hold);
  void Pause();
  void Resume();
  // The scene is about to go: the song neither plays nor reads a time any more.
  void Leave();

  // The end decision once a frame, from the danger bar as shown: lost past its top (unless the
  // play is no-fail), otherwise over when the deciding track has played out, won if the bar ends
  // under its start. Empty while the song goes on; once decided the song stops.
  std::optional<bool> Decide(float shownBar);
  // Ends the song now as won or lost (a watched replay ends where its play did); returns `won`.
  bool End(bool won);
  // The song ends here, as the player asked (a practice left from the pause): won if the bar is
  // under its start.
  bool DecideNow(float shownBar);
  bool decided() const { return endTime_ >= 0; }

  // Where the play starts and the section it loops, from how the song is played; the whole song
  // from its start unless the options say otherwise.
  void SetSection(const PlayOptions& options);
  // Chart seconds the music starts from: the lead-in before the section (never before the song).
  double PlayFrom() const;
  // Chart seconds the section's notes begin at: the loop's start, or the chosen start.
  double sectionStart() const { return from_; }
  // The end of the loop's notes (chart seconds), or infinity when the play does not loop.
  double sectionEnd() const;
  // The loop goes back once every note of the pass has had its whole window (or once the music
  // has run out under it).
  bool LoopDue(double songTime) const;
  // A pass of the loop is over and the next begins; how many have begun after the first.
  void LoopedBack() { ++loops_; }
  int loops() const { return loops_; }
  // During the lead-in before the section, the count-in's number (3, 2, 1) at `songTime`; 0
  // outside it.
  int CountInAt(double songTime) const;
  static constexpr int kCountInBeats = 3;

  // A win in story moves the run to the week's next song, and back to its first after the last.
  void Won(const SongChoice& played, int weekSongs);

  // The step to the next song is taken once per song: a second report of the same reward must not
  // skip a song.
  bool nextSongTaken() const { return nextTaken_; }
  void TakeNextSong() { nextTaken_ = true; }

  // What plays after a song, decided from the choice played, the run's story place and the
  // number of free-play cards; nothing here reads a file.
  struct Next {
    // Story: the week's song the run is at. Free play: the next card, whose week is read off the
    // card. A player's song: the songs folder names the one after it.
    enum class From { Week, Card, Folder };
    From from;
    // Story: this week at the run's place. Free play: the next card, still on `played`'s week
    // until the card is read. A player's song: `played`.
    SongChoice choice;
  };
  static Next NextAfter(const SongChoice& played, int storyPlace, int freePlayCards);
  // The song again: the same choice, or in story the week's song the run is at.
  static SongChoice Again(const SongChoice& played, int storyPlace);
  // The story place after a win at `place` in a week of `weekSongs` songs.
  static int PlaceAfterWin(int place, int weekSongs);
  // The free-play card after `card`, in the cycle of `cards`.
  static int NextFreePlayCard(int card, int cards);

  // Real time at which the chart's time 0 falls (the moment the notes were scheduled).
  double startRealTime() const { return startReal_; }
  // Game seconds from the start to the end decision (or to now while playing).
  double seconds() const;

 private:
  SongClock* clock_;
  double from_ = 0, until_ = 0, leadIn_ = 0;
  bool looping_ = false, noFail_ = false;
  int loops_ = 0;
  double startGameTime_ = 0, endTime_ = -1;
  double startReal_ = 0;
  bool nextTaken_ = false;
};

}  // namespace arrowsong
