// Presses through the real window back end reach the note they were aimed at, whatever plays the
// song: SDL key, pad-button and finger events carry SDL's own stamps into a song played in real
// time, on the window's silent device (--no-sound, and the fallback when no sound card opens) and
// on a device that takes queued buffers as a sound card does. Each press is sent at the moment the
// note is heard (or 30 ms after) and must be judged with that error. One more case sends real X key
// events through XTest to a window on an X server of the test's own, from a thread of its own while
// the window's frames go on, as a player's presses come whatever the game is doing.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../gameplay/gameplay_fixture.hpp"
#include "../support/xvfb_child.hpp"
#include "gameplay/judgement.hpp"
#include "menus/calibration_menu.hpp"
#include "menus/settings_menu.hpp"
#include "platform/media/audio_device.hpp"
#include "platform/media/sdl_audio_clock.hpp"
#include "platform/media/sdl_backend.hpp"
#include "x_keyboard.hpp"

namespace arrowsong {
namespace {

using testing::Choice;
using testing::Entry;
using testing::XKeyboard;

// A sound card as SDL drives one: a thread of its own hands over 512-frame buffers on the
// monotonic clock's schedule, each stamped with the moment the card takes it, and one buffer waits
// between it and the ear. The thread wakes a little early, as a card's clock does not wait for a
// busy machine, so the heard clock runs on evenly while the tests load every core.
class ThreadedCard final : public AudioDevice {
 public:
  static constexpr int kFrames = 512;
  static constexpr double kEarlySeconds = 0.004;
  ThreadedCard() {
    mixer().SetQueuedFrames(kFrames);
    thread_ = std::thread([this] { Run(); });
  }
  ~ThreadedCard() override {
    stop_ = true;
    thread_.join();
  }
  void Pump(double) override {}
  double PlaybackClock() const override {
    return static_cast<double>(mixer().FramesRendered()) / kOutputRate;
  }
  bool IsVirtual() const override { return false; }
  double Now() const override { return MonotonicSeconds(); }

 private:
  void Run() {
    std::vector<float> buffer(2 * kFrames);
    const double start = MonotonicSeconds();
    for (int64_t n = 0; !stop_; ++n) {
      const double due = start + static_cast<double>(n * kFrames) / kOutputRate;
      while (MonotonicSeconds() < due - kEarlySeconds && !stop_)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      mixer().StampNextRender(due);
      mixer().Render(buffer.data(), kFrames);
    }
  }
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

enum class Device { NoSound, NoSoundCard, QueuedCard };
enum class Press { Key, PadButton, Finger, XKey };

const char* Name(Device d) {
  switch (d) {
    case Device::NoSound: return "NoSound";
    case Device::NoSoundCard: return "NoSoundCard";
    case Device::QueuedCard: return "QueuedCard";
  }
  return "";
}
const char* Name(Press p) {
  switch (p) {
    case Press::Key: return "key";
    case Press::PadButton: return "pad button";
    case Press::Finger: return "finger";
    case Press::XKey: return "X key";
  }
  return "";
}

// The device as a window run opens it.
std::unique_ptr<AudioDevice> OpenDevice(Device d) {
  switch (d) {
    case Device::NoSound: return OpenAudioDevice(AudioOutput::kSilentWindow);
    case Device::NoSoundCard: {
      // SDL's dummy driver is refused as no sound card: the run falls back to silence.
      const char* old = std::getenv("SDL_AUDIODRIVER");
      const std::string saved = old ? old : "";
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      auto device = OpenAudioDevice(AudioOutput::kSoundCard);
      if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
      else
        unsetenv("SDL_AUDIODRIVER");
      return device;
    }
    case Device::QueuedCard: return std::make_unique<ThreadedCard>();
  }
  return nullptr;
}

constexpr const char* kLanePaths[] = {
    "Canvas/GamePlayPanel/LaneButtons/Left", "Canvas/GamePlayPanel/LaneButtons/Down",
    "Canvas/GamePlayPanel/LaneButtons/Up", "Canvas/GamePlayPanel/LaneButtons/Right"};
constexpr SDL_Keycode kLaneKeys[] = {SDLK_LEFT, SDLK_DOWN, SDLK_UP, SDLK_RIGHT};
constexpr SDL_GameControllerButton kLaneButtons[] = {
    SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT};

struct Case {
  Press press;
  double lateSeconds;
};

class PressClockTest : public testing::GameplayTest {
 protected:
  void TearDown() override {
    for (int index : attached_)
      if (SDL_JoystickIsVirtual(index)) SDL_JoystickDetachVirtual(index);
    x_.reset();
    GameplayTest::TearDown();
  }

  // A song of one note per case, `noteGap_` apart, played in a window whose real time is the
  // window's own clock, as a window run has it.
  void OpenSong(Device device, const std::vector<Case>& cases, bool offscreen) {
    std::vector<Entry> entries;
    for (size_t i = 0; i < cases.size(); ++i)
      entries.push_back({NoteTime(i) * 1000, static_cast<int>(i % 4)});
    Choice c;
    c.boot = [device, offscreen](HarnessOptions& o) { WindowBoot(o, device, offscreen); };
    OpenChart(entries, c, NoteTime(cases.size()) + 2);
  }
  // A window's back ends: SDL's (off-screen, or on $DISPLAY), the device, the window's clock.
  static void WindowBoot(HarnessOptions& o, Device device, bool offscreen) {
    if (offscreen) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    WindowOptions w;
    w.software = offscreen;
    w.vsync = false;
    o.engine.renderer = CreateSdlBackend(w);
    o.engine.audio = OpenDevice(device);
    o.engine.clock = std::make_unique<AudioFollowingClock>(*o.engine.audio);
  }
  double NoteTime(size_t i) const { return firstNote_ + noteGap_ * static_cast<double>(i); }
  // A song starts the frame after its scene opens, and the scene's first frames (its stage drawn
  // the first time) are slow under a sanitizer on a busy machine: the first note comes as long
  // after the scene opens as it did when songs waited a second to start. A case that first gives
  // the window the focus puts it later still.
  double firstNote_ = 2.0;
  // The notes' spacing. A press is set up once the last one is judged and let go: under a
  // sanitizer on a busy 2-core machine the frames after a first hit have been measured to hold
  // that up by 0.6 s off-screen, and by over a second in a real window.
  double noteGap_ = 1.5;

  // Frames keep a schedule of their own (8.3 ms apart, which no second divides), and a press
  // lands wherever it lands between two of them.
  static constexpr double kFrameSeconds = 0.0083;
  static void WaitUntil(double t) {
    for (double now = MonotonicSeconds(); now < t; now = MonotonicSeconds())
      if (t - now > 0.002)
        std::this_thread::sleep_for(std::chrono::duration<double>(t - now - 0.001));
  }
  // The next moment of the schedule still ahead.
  void SkipPassedFrames() {
    const double now = MonotonicSeconds();
    if (nextFrame_ == 0) nextFrame_ = now;
    while (nextFrame_ < now) nextFrame_ += kFrameSeconds;
  }
  void RealFrame() {
    SkipPassedFrames();
    WaitUntil(nextFrame_);
    const double start = MonotonicSeconds();
    h->engine().Frame();
    frameCost_ = MonotonicSeconds() - start;
    nextFrame_ += kFrameSeconds;
  }
  bool RealFramesUntil(const std::function<bool()>& done, double seconds) {
    const double end = MonotonicSeconds() + seconds;
    while (!done())
      if (MonotonicSeconds() > end)
        return false;
      else
        RealFrame();
    return true;
  }
  // Runs the scheduled frames that end before `at` (the monotonic clock), then calls `send` at
  // that very moment: a frame that could run into it is left out, so the press is not held up.
  void SendAt(double at, const std::function<void()>& send) {
    for (;;) {
      SkipPassedFrames();
      if (nextFrame_ + 3 * frameCost_ + 0.002 > at) break;
      RealFrame();
    }
    WaitUntil(at);
    send();
  }
  // A press comes whenever the player makes it, however long the game's frames take: a thread
  // of the test's own makes it (`press`) at `at` on the monotonic clock while the frames go on,
  // and SDL or the X server stamps it as it comes. `sent` and `taken` are the moments just before
  // it went out and once it was in.
  void PressWhileFramesRun(double at, const std::function<void()>& press, double& sent,
                           double& taken) {
    behind_ = MonotonicSeconds() - at;
    std::atomic<bool> done{false};
    std::thread presser([&] {
      WaitUntil(at);
      sent = MonotonicSeconds();
      press();
      taken = MonotonicSeconds();
      done = true;
    });
    while (!done) RealFrame();
    presser.join();
  }
  // A lane's press as another thread can make it: SDL takes pushed events from any thread, and
  // the X keyboard has a connection of its own. Where a finger lands is read here, beforehand.
  std::function<void()> Presser(Press press, int lane) {
    switch (press) {
      case Press::Key: return [this, lane] { Send(Press::Key, lane, true); };
      case Press::Finger: return [at = FingerPoint(lane)] { PushFinger(at, true); };
      case Press::XKey: return [this, lane] { x_->Arrow(lane, true); };
      case Press::PadButton: break;
    }
    return nullptr;
  }
  // The song as heard at this moment of the monotonic clock, on which SDL stamps its events.
  double HeardNow() const { return gm()->instMusic->HeardTime(MonotonicSeconds()); }

  void AttachPad() {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    attached_.push_back(index);
    for (int i = 0; i < 3; ++i) RealFrame();
    ASSERT_FALSE(Input::Pads().empty());
    pad_ = SDL_JoystickFromInstanceID(Input::Pads().back().id);
    ASSERT_NE(pad_, nullptr);
  }

  // Gives the window the X keyboard focus (no window manager runs on the test's server).
  void FocusXWindow() {
    x_ = std::make_unique<XKeyboard>();
    ASSERT_TRUE(x_->ok()) << "no X server with XTest on $DISPLAY";
    SDL_Window* window = nullptr;
    for (Uint32 id = 1; !window && id < 16; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_TRUE(x_->Focus(window)) << SDL_GetError();
    for (int i = 0; i < 10; ++i) RealFrame();
  }

  Vec2 FingerPoint(int lane) const {
    return h->ScreenPointOf(fingerTarget_.empty() ? kLanePaths[lane] : fingerTarget_);
  }
  static void PushFinger(Vec2 at, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 5;
    e.tfinger.x = at.x / static_cast<float>(Screen::width);
    e.tfinger.y = 1 - at.y / static_cast<float>(Screen::height);
    SDL_PushEvent(&e);
  }

  void Send(Press press, int lane, bool down) {
    switch (press) {
      case Press::Key: {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = kLaneKeys[lane];
        e.key.keysym.scancode = SDL_GetScancodeFromKey(kLaneKeys[lane]);
        SDL_PushEvent(&e);
        break;
      }
      case Press::PadButton:
        SDL_JoystickSetVirtualButton(pad_, kLaneButtons[lane], down ? 1 : 0);
        SDL_PumpEvents();  // SDL reads a pad, and stamps its events, when events are pumped
        break;
      case Press::Finger: PushFinger(FingerPoint(lane), down); break;
      case Press::XKey:
        x_->Arrow(lane, down);
        SDL_PumpEvents();  // SDL stamps an X event when it reads it from the server
        break;
    }
  }

  // Plays every case on its own note and checks the judgement each press got.
  void PlayCases(const std::vector<Case>& cases) {
    ASSERT_TRUE(RealFramesUntil([&] { return gm() && gm()->flow().started; }, 10)) << LogText();
    // The heard clock runs on at one second a second: each aim's moment on the monotonic clock is
    // known from here, whatever the frames on the way cost.
    const double heardFrom = MonotonicSeconds() - HeardNow();
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      const int lane = static_cast<int>(i % 4);
      SCOPED_TRACE(std::string(Name(c.press)) + " on lane " + std::to_string(lane) + ", " +
                   std::to_string(std::lround(c.lateSeconds * 1000)) + " ms late");
      const double at = heardFrom + NoteTime(i) + c.lateSeconds;
      const int hits = gm()->scorer().perfectShot;
      const int judged = gm()->scorer().timedNotes();
      // The moments around the send bound the press's true error; the stamp is taken between.
      double sent = 0, taken = 0;
      if (c.press == Press::PadButton) {
        // SDL reads a pad when events are pumped: the press is pumped as it is made, on the
        // window's thread, with no frame in its way.
        behind_ = MonotonicSeconds() - at;
        SendAt(at, [&] {
          sent = MonotonicSeconds();
          Send(c.press, lane, true);
          taken = MonotonicSeconds();
        });
      } else {
        PressWhileFramesRun(at, Presser(c.press, lane), sent, taken);
      }
      const double before = gm()->instMusic->HeardTime(sent) - NoteTime(i);
      const double after = gm()->instMusic->HeardTime(taken) - NoteTime(i);
      for (int f = 0; f < 3; ++f) RealFrame();
      Send(c.press, lane, false);
      RealFrame();

      // Judged by when it was sent: a busy machine may hold the test's send up a little.
      const JudgementRow* row = JudgementFor(before);
      ASSERT_NE(row, nullptr) << "on the clock input is stamped on, the song was heard "
                              << before * 1000 << " ms from the note when it was pressed (due "
                              << behind_ * 1000 << " ms before the press was set up)";
      ASSERT_EQ(gm()->scorer().timedNotes(), judged + 1) << "the press found no note";
      EXPECT_EQ(gm()->scorer().lastJudgement()->row, row);
      EXPECT_EQ(gm()->scorer().perfectShot, hits + (row == &kJudgements[0] ? 1 : 0));
      // SDL's stamps count whole milliseconds, so the error is good to one, and to what the
      // window's reading of SDL's count against the monotonic clock adds (some microseconds).
      constexpr double kToleranceMs = 1.2;
      const std::string window = "sent " + std::to_string(before * 1000) + " to " +
                                 std::to_string(after * 1000) + " ms from the note";
      EXPECT_GE(gm()->scorer().lastErrorMs(), before * 1000 - kToleranceMs) << window;
      EXPECT_LE(gm()->scorer().lastErrorMs(), after * 1000 + kToleranceMs) << window;
    }
  }

  std::vector<int> attached_;
  SDL_Joystick* pad_ = nullptr;
  double nextFrame_ = 0;
  double frameCost_ = 0;      // how long the last frame took
  double behind_ = 0;         // how long after its moment the last press was set up
  std::string fingerTarget_;  // what a finger touches; empty: the lane's button
  std::unique_ptr<XKeyboard> x_;
};

class PressClockDeviceTest : public PressClockTest, public ::testing::WithParamInterface<Device> {};

// Every kind of press, on time and 30 ms late, on this device.
TEST_P(PressClockDeviceTest, EveryPressIsJudgedByItsOwnStampOnTheSongsHeardClock) {
  std::vector<Case> cases;
  for (Press p : {Press::Key, Press::PadButton, Press::Finger})
    for (double late : {0.0, 0.030}) cases.push_back({p, late});
  OpenSong(GetParam(), cases, true);
  AttachPad();
  PlayCases(cases);
}

INSTANTIATE_TEST_SUITE_P(Devices, PressClockDeviceTest,
                         ::testing::Values(Device::NoSound, Device::NoSoundCard,
                                           Device::QueuedCard),
                         [](const auto& info) { return std::string(Name(info.param)); });

// Calibration taps through the same back end, sent at exact one-second intervals of the clock SDL
// stamps on, by key, pad and finger in turn: each is timed by its own stamp, so every tap has the
// same error, whatever frame read it.
TEST_F(PressClockTest, CalibrationTapsAtExactIntervalsHaveNoSpread) {
  HarnessOptions o;
  o.assets = testing::FixtureAssets();
  WindowBoot(o, Device::NoSound, true);
  h = std::make_unique<Harness>(std::move(o));
  h->engine().LoadSceneNow(kCalibrationScene);
  AttachPad();
  fingerTarget_ = "Canvas/TapArea";
  h->Click("Canvas/StartButton");
  const auto& menu = h->Get<CalibrationMenu>("CalibrationMenu");
  const AudioSource& track = h->Get<AudioSource>("ClickTrack");
  ASSERT_EQ(menu.phase(), CalibrationMenu::Phase::Running);
  // Between the first beats, on any moment of a frame.
  ASSERT_TRUE(RealFramesUntil([&] { return track.HeardTime(MonotonicSeconds()) >= 1.3; }, 5));
  const double first = MonotonicSeconds();
  constexpr int kTaps = 6;
  // How late each send itself was: a busy machine may hold the test up now and then.
  std::vector<double> lateMs;
  for (int i = 0; i < kTaps; ++i) {
    const Press press = std::array{Press::Key, Press::PadButton, Press::Finger}[i % 3];
    SendAt(first + i, [&] {
      const double before = MonotonicSeconds();
      Send(press, 0, true);
      lateMs.push_back(((before + MonotonicSeconds()) / 2 - (first + i)) * 1000);
    });
    for (int f = 0; f < 2; ++f) RealFrame();
    Send(press, 0, false);
    RealFrame();
  }
  const calibration::Result& r = menu.result();
  ASSERT_EQ(r.taps.size(), static_cast<size_t>(kTaps));
  EXPECT_EQ(r.goodTaps, kTaps);
  std::string errors;
  double mean = 0, sq = 0;
  for (double late : lateMs) mean += late / kTaps;
  for (double late : lateMs) sq += (late - mean) * (late - mean) / kTaps;
  for (size_t i = 0; i < r.taps.size(); ++i)
    errors += std::to_string(r.taps[i].errorMs) + " (sent " + std::to_string(lateMs[i]) + " late) ";
  // The spread is one millisecond at most, beyond what the sends' own lateness spreads.
  EXPECT_LE(r.spreadMs, 1.0 + std::sqrt(sq)) << errors;
}

constexpr const char* kXChildVariable = "ARROWSONG_XTEST_CHILD";

// The child half runs on the test's X server: real key events from the X server to the window.
TEST_F(PressClockTest, RealXKeyPressesAreJudgedOnTime) {
  const std::vector<Case> cases = {{Press::XKey, 0.0}, {Press::XKey, 0.030}};
  if (std::getenv(kXChildVariable)) {
    firstNote_ = 4.0;
    noteGap_ = 2.0;
    OpenSong(Device::NoSound, cases, false);
    FocusXWindow();
    PlayCases(cases);
    return;
  }
  const auto child =
      RunTestUnderXvfb("PressClockTest.RealXKeyPressesAreJudgedOnTime", kXChildVariable);
  ASSERT_TRUE(child) << "Xvfb is not installed (scripts/bootstrap installs it)";
  ExpectChildPassed(*child);
}

}  // namespace
}  // namespace arrowsong
