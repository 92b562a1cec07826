#pragma once
// The calibration screen: a steady click track the player taps along with (any lane key, a pad
// button or the screen), first by ear for the audio offset, then against a flashing mark for the
// visual offset. It shows each tap's error, the median and spread, and proposes an offset the
// player may keep.

#include <memory>
#include <optional>
#include <vector>

#include "content/calibration.hpp"
#include "platform/core/object.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/audio_clip.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {

class CalibrationMenu : public Component {
 public:
  static constexpr double kBeatSeconds = 1.0;  // one second: a lateness up to 500 ms either way
  static constexpr double kFirstBeat = 1.0;    // seconds into the track
  static constexpr int kBeats = 24;
  static constexpr double kFlashSeconds = 0.12;
  static constexpr int kTapsShown = 7;

  enum class Step { Audio, Visual };
  enum class Phase { Ready, Running, Done };

  Ref<AudioSource> clickTrack;
  Ref<Text> stepText, instructions, tapList, countText, resultText, nextLabel;
  Ref<Image> mark;
  Ref<GameObject> startButton, useButton, retryButton, nextButton;
  Ref<AudioSource> clickAudio;

  void Start() override;
  void Update() override;

  void StartStep();
  // A tap from the screen; keys and pad buttons are read in Update.
  void TapScreen();
  void UseProposed();
  void Retry();
  void NextStep();
  void Back();

  Step step() const { return step_; }
  Phase phase() const { return phase_; }
  const calibration::Result& result() const { return result_; }

  // The click track: kBeats short clicks a beat apart from kFirstBeat on, the first four
  // accented so the player hears the count-in.
  static std::shared_ptr<const AudioClip> ClickTrackClip();
  static std::vector<double> BeatTimes();

 private:
  // A tap at `stamp` (the press's own moment on the audio device's clock; kNoStamp: now).
  void Tap(double stamp);
  // The click track's position as heard at `stamp` (kNoStamp: now).
  double HeardAt(double stamp) const;
  void Show();
  void Finish();

  Step step_ = Step::Audio;
  Phase phase_ = Phase::Ready;
  std::vector<double> taps_;
  long lastTapFrame_ = -1;
  calibration::Result result_;
};

}  // namespace arrowsong
