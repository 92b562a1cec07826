/*
 * Runs a tap-along test in two steps, first against audible clicks and then against a flashing
 * mark, and turns the tap errors into an offset the player may store. A step goes from Ready to
 * Running in StartStep and to Done in Finish, and Retry brings it back to Ready. While it runs,
 * key and pad presses come in through Update and screen presses through TapScreen; both end in
 * Tap, which judges the taps gathered so far. Show redraws the panel from step_, phase_ and
 * result_, so these are changed before it is called.
 */
#include "menus/calibration_menu.hpp"

#include <cmath>
#include <numbers>

#include "content/settings.hpp"
#include "menus/audio_cntrl.hpp"
#include "menus/settings_menu.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"

namespace arrowsong {
namespace {

// Sets the clip's length in samples and each click's first sample, so it must be the rate handed
// to FromSamples or the clicks drift off BeatTimes.
constexpr int kClipRate = 44100;
constexpr const char* kAudioInstructions =
    "Tap along with the clicks: any lane key, a pad button or the screen. Keep going to the end.";
constexpr const char* kVisualInstructions =
    "Now tap along with the flashing mark; the clicks are silent.";

std::string SignedMs(double ms) { return calibration::SignedMs(std::lround(ms)); }

void SetActive(const Ref<GameObject>& o, bool on) {
  if (GameObject* g = o.get()) g->SetActive(on);
}

void SetText(const Ref<Text>& t, const std::string& text) {
  if (Text* label = t.get()) label->text = text;
}

}  // namespace

// Uses the same formula as the clicks in ClickTrackClip, here 1, 2, ... 24 seconds. The two must
// change together, since tap errors are measured against this list.
std::vector<double> CalibrationMenu::BeatTimes() {
  std::vector<double> beats;
  for (int i = 0; i < kBeats; ++i) beats.push_back(kFirstBeat + i * kBeatSeconds);
  return beats;
}

std::shared_ptr<const AudioClip> CalibrationMenu::ClickTrackClip() {
  // Built on first use and then shared by later runs, which is why the clip is const.
  static const std::shared_ptr<const AudioClip> clip = [] {
    // 1 + 24 * 1 = 25 seconds: the last click falls at 24, which leaves a whole beat for a late
    // tap. Update ends the run at the same sum.
    const double length = kFirstBeat + kBeats * kBeatSeconds;
    std::vector<float> s(static_cast<size_t>(length * kClipRate), 0.0f);
    for (int b = 0; b < kBeats; ++b) {
      const double hz = b < 4 ? 1760 : 1320;
      const size_t start =
          static_cast<size_t>(std::lround((kFirstBeat + b * kBeatSeconds) * kClipRate));
      // A click's energy is at its very start, so the ear places it on the beat.
      for (size_t i = 0; i < static_cast<size_t>(0.04 * kClipRate) && start + i < s.size(); ++i) {
        // The click fades as exp(-90t); at the 0.04 second cut it is down to about 3% of its peak,
        // so the cut itself makes no audible second click.
        const double t = static_cast<double>(i) / kClipRate;
        s[start + i] =
            static_cast<float>(0.6 * std::sin(2 * std::numbers::pi * hz * t) * std::exp(-t * 90));
      }
    }
    return AudioClip::FromSamples("calibration clicks", kClipRate, 1, std::move(s));
  }();
  return clip;
}

void CalibrationMenu::Start() {
  // The menu music would blur the clicks.
  if (AudioCntrl* music = AudioCntrl::instance.get()) music->gameObject()->SetActive(false);
  Show();
}

// Old taps and the old result go first, so a repeated step is judged on its own taps.
void CalibrationMenu::StartStep() {
  if (clickAudio) clickAudio->Play();
  taps_.clear();
  result_ = {};
  phase_ = Phase::Running;
  lastTapFrame_ = Time::frameCount;  // the press on START is not a tap
  if (AudioSource* track = clickTrack.get()) {
    track->clip = ClickTrackClip();
    // The visual step keeps the track's clock but not its sound.
    track->SetVolume(step_ == Step::Audio ? 1.0f : 0.0f);
    track->Play();
  }
  Show();
}

void CalibrationMenu::TapScreen() {
  if (phase_ == Phase::Running) Tap(Input::eventStamp());
}

// Without a track or an engine the answer is 0, which lies before the first beat. A missing stamp
// is NaN, which equals nothing, not even itself, hence isnan rather than a comparison with
// kNoStamp.
double CalibrationMenu::HeardAt(double stamp) const {
  const AudioSource* track = clickTrack.get();
  if (!track || !Engine::Exists()) return 0;
  return track->HeardTime(std::isnan(stamp) ? Engine::Get().audio().Now() : stamp);
}

void CalibrationMenu::Tap(double stamp) {
  // One tap a frame: a pad button bound to a lane arrives as both.
  if (Time::frameCount == lastTapFrame_) return;
  if (!clickTrack) return;
  lastTapFrame_ = Time::frameCount;
  // Where the track was, as heard, at the press's own moment (the frame's when it has none), on
  // the clock a song's presses are judged by.
  taps_.push_back(HeardAt(stamp));
  const std::vector<double> beats = BeatTimes();
  // The whole list is judged again for each tap, because the median and the spread belong to the
  // set and not to the newest tap.
  result_ = calibration::Evaluate(beats, taps_);
  Show();
}

// Called from Update when the track has run out. Once the phase is Done, Update returns early, so
// a run finishes once.
void CalibrationMenu::Finish() {
  phase_ = Phase::Done;
  if (AudioSource* track = clickTrack.get()) track->Stop();
  const std::vector<double> beats = BeatTimes();
  result_ = calibration::Evaluate(beats, taps_);
  Show();
}

void CalibrationMenu::UseProposed() {
  if (clickAudio) clickAudio->Play();
  // Does nothing unless the step is finished and Evaluate found an offset to propose, since the
  // value is dereferenced below.
  if (phase_ != Phase::Done || !result_.proposedMs) return;
  const settings::Id id =
      step_ == Step::Audio ? settings::Id::AudioOffsetMs : settings::Id::VisualOffsetMs;
  settings::Set(id, *result_.proposedMs);
  // Written straight to the label: Show would replace the confirmation with the proposal text and
  // bring the button back.
  SetText(resultText,
          result_.message + "\n" +
              (step_ == Step::Audio ? "Audio offset set to " : "Visual offset set to ") +
              SignedMs(*result_.proposedMs) + ".");
  SetActive(useButton, false);
}

// Keeps step_, so it repeats the current step; NextStep relies on this to open the visual step in
// its Ready state.
void CalibrationMenu::Retry() {
  if (clickAudio) clickAudio->Play();
  phase_ = Phase::Ready;
  taps_.clear();
  result_ = {};
  Show();
}

void CalibrationMenu::NextStep() {
  if (clickAudio) clickAudio->Play();
  if (step_ == Step::Visual) {
    Back();
    return;
  }
  step_ = Step::Visual;
  Retry();
}

// Leaving stores nothing; an offset is written in UseProposed.
void CalibrationMenu::Back() {
  if (AudioSource* track = clickTrack.get()) track->Stop();
  SceneManager::LoadScene(kSettingsScene);
}

void CalibrationMenu::Show() {
  const bool audio = step_ == Step::Audio;
  SetText(stepText, audio ? "STEP 1 OF 2: SOUND" : "STEP 2 OF 2: PICTURE");
  SetText(instructions, audio ? kAudioInstructions : kVisualInstructions);
  SetActive(startButton, phase_ == Phase::Ready);
  SetActive(retryButton, phase_ == Phase::Done);
  SetActive(nextButton, phase_ == Phase::Done);
  SetActive(useButton, phase_ == Phase::Done && result_.proposedMs.has_value());
  if (Image* m = mark.get()) m->gameObject()->SetActive(!audio);
  std::string list;
  // The sizes are unsigned, so the subtraction is made only when there are more taps than fit.
  // With 10 taps and room for 7 it starts at index 3 and lists taps 4 to 10.
  const size_t from = result_.taps.size() > kTapsShown ? result_.taps.size() - kTapsShown : 0;
  for (size_t i = from; i < result_.taps.size(); ++i) {
    const calibration::Tap& t = result_.taps[i];
    list += "Tap " + std::to_string(i + 1) + ": " + SignedMs(t.errorMs) +
            (t.kept ? "" : "  dropped") + "\n";
  }
  SetText(tapList, list);
  SetText(countText, phase_ == Phase::Ready
                         ? ""
                         : "Good taps: " + std::to_string(result_.goodTaps) + " of at least " +
                               std::to_string(calibration::kMinGoodTaps));
  if (phase_ == Phase::Done) {
    std::string text = result_.message;
    if (result_.proposedMs)
      text += std::string("\nProposed ") + (audio ? "audio" : "visual") +
              " offset: " + SignedMs(*result_.proposedMs);
    SetText(resultText, text);
  } else if (phase_ == Phase::Running && result_.goodTaps > 0) {
    SetText(resultText, "Median " + SignedMs(result_.medianMs) + ", spread " +
                            std::to_string(std::lround(result_.spreadMs)) + " ms");
  } else {
    SetText(resultText, "");
  }
  SetText(nextLabel, audio ? "NEXT" : "DONE");
}

void CalibrationMenu::Update() {
  // Outside a run going back is the focus scope's.
  if (phase_ != Phase::Running) return;
  if (Input::GetKeyDown(Key::Escape)) {
    Back();
    return;
  }
  AudioSource* track = clickTrack.get();
  const double now = HeardAt(kNoStamp);
  // The mark flashes on each beat of the track as heard.
  if (Image* m = mark.get()) {
    // Time since the latest beat, from 0 up to one beat: at 3.05 seconds it is 0.05 and the mark
    // is lit, at 3.3 it is 0.3 and the mark is dim.
    const double sinceBeat =
        now - kFirstBeat - kBeatSeconds * std::floor((now - kFirstBeat) / kBeatSeconds);
    // The remainder is positive before the first beat too, so without the first test the mark
    // would also flash at 0 seconds, where there is no click.
    const bool lit = now >= kFirstBeat - 0.001 && sinceBeat < kFlashSeconds;
    m->color = lit ? Color::White() : Color{1, 1, 1, 0.15f};
  }
  bool tapped = false;
  double stamp = kNoStamp;  // the first press's of this frame
  for (Key k :
       {Key::LeftArrow, Key::DownArrow, Key::UpArrow, Key::RightArrow, Key::Space, Key::Return}) {
    if (!Input::GetKeyDown(k)) continue;
    tapped = true;
    const double at = Input::KeyDownTimestamp(k);
    // Of several keys in one frame the earliest stamp wins, and keys without a stamp are passed
    // over. A pad press adds no stamp, so alone it is timed at the current moment.
    if (!std::isnan(at) && (std::isnan(stamp) || at < stamp)) stamp = at;
  }
  for (const Control& c : Input::ControlsDown()) tapped = tapped || IsPadControl(c);
  // Taken before the end test, so a press in the run's last frame still counts.
  if (tapped) Tap(stamp);
  if (!track || !track->isPlaying() || now >= kFirstBeat + kBeats * kBeatSeconds) Finish();
}

}  // namespace arrowsong
