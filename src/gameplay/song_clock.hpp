#pragma once
// The song clock: chart seconds from the deciding track's playback position as heard, less the
// audio offset. Everything that places, judges or schedules a note asks it; nothing else in the
// gameplay reads the audio device's clock.

#include <limits>

#include "platform/core/object.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {

// An Object, so the components it is handed to hold a Ref that reads empty once it is gone.
class SongClock : public Object {
 public:
  // What the clock reads before the song starts and after it is left.
  static constexpr double kNotStarted = -std::numeric_limits<double>::infinity();

  // Seconds: the audio offset is taken off what is heard, the visual offset added where notes are
  // drawn. Both are the player's seconds, which at a rate other than 1 are that many times as
  // many seconds of the song.
  void SetOffsets(double audioOffsetSeconds, double visualOffsetSeconds);
  // How fast the song plays (its tracks play at this speed, pitch kept): song seconds per second.
  // The clock reads the song's own time at any rate, so charts, windows and the drawing need no
  // change; only the offsets, which are the player's, scale with it.
  void SetRate(double rate) { rate_ = rate; }
  double rate() const { return rate_; }
  // The song's tracks; with `vocalsDecide` the vocal track is the one the clock follows and whose
  // end ends the song.
  void SetTracks(Ref<AudioSource> inst, Ref<AudioSource> voices, bool vocalsDecide);
  // From now on the clock follows the tracks (which have just been started).
  void Start();
  void Stop();
  bool running() const { return running_; }
  // The song moves to `chartSeconds`: both tracks jump there together and the clock reads on from
  // there, backwards too (the one time it may).
  void SeekTo(double chartSeconds);

  // `stamp` is a time on the audio device's clock (an input event's); kNoStamp reads this frame's
  // value, which never runs backwards. Before the song starts it reads minus infinity.
  double SongTimeAt(double stamp) const;
  double songTime() const;
  // Where notes are drawn from: the song clock shifted by the visual offset.
  double drawTime() const { return songTime() + visualOffset_ * rate_; }

  // The track whose end decides the song (the vocals from the first vocal week on).
  const AudioSource* DecidingTrack() const;
  // Over once the deciding track has played to its end as heard, or has nothing to play.
  bool AudioOver() const;

 private:
  // The deciding track, or the instrumental when the deciding one has nothing to play.
  const AudioSource* ClockTrack() const;

  Ref<AudioSource> inst_, voices_;
  bool vocalsDecide_ = false;
  bool running_ = false;
  double audioOffset_ = 0, visualOffset_ = 0;
  double rate_ = 1;
  mutable long clockFrame_ = -1;
  mutable double clockRealTime_ = -1;
  mutable double frameSongTime_ = kNotStarted;
};

}  // namespace arrowsong
