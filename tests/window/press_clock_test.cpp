// Presses through the real window back end reach the note they were aimed at, whatever plays the
// song: SDL key, pad-button and finger events carry SDL's own stamps into a song played in real
// time, on the window's silent device (--no-sound, and the fallback when no sound card opens) and
// on a device that takes queued buffers as a sound card does. Each press is sent at the moment the
// note is heard (or 30 ms after) and must be judged with that error. One more case sends real X key
// events through XTest to a window on an X server of the test's own.

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../gameplay/gameplay_fixture.hpp"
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

  // A song of one note per case, half a second apart, played in a window whose real time is the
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
  double NoteTime(size_t i) const { return firstNote_ + 0.5 * static_cast<double>(i); }
  // A song starts the frame after its scene opens, and the scene's first frames (its stage drawn
  // the first time) are slow under a sanitizer on a busy machine: the first note comes as long
  // after the scene opens as it did when songs waited a second to start. A case that first gives
  // the window the focus puts it later still.
  double firstNote_ = 2.0;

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
      case Press::Finger: {
        const Vec2 at = h->ScreenPointOf(fingerTarget_.empty() ? kLanePaths[lane] : fingerTarget_);
        SDL_Event e{};
        e.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = 5;
        e.tfinger.x = at.x / static_cast<float>(Screen::width);
        e.tfinger.y = 1 - at.y / static_cast<float>(Screen::height);
        SDL_PushEvent(&e);
        break;
      }
      case Press::XKey:
        x_->Arrow(lane, down);
        SDL_PumpEvents();  // SDL stamps an X event when it reads it from the server
        break;
    }
  }

  // Plays every case on its own note and checks the judgement each press got.
  void PlayCases(const std::vector<Case>& cases) {
    ASSERT_TRUE(RealFramesUntil([&] { return gm() && gm()->flow().started; }, 10)) << LogText();
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      const int lane = static_cast<int>(i % 4);
      SCOPED_TRACE(std::string(Name(c.press)) + " on lane " + std::to_string(lane) + ", " +
                   std::to_string(std::lround(c.lateSeconds * 1000)) + " ms late");
      const double aim = NoteTime(i) + c.lateSeconds;
      ASSERT_TRUE(RealFramesUntil([&] { return HeardNow() >= aim - 0.06; }, aim + 5));
      // The moments around the send bound the press's true error; SDL takes its stamp between.
      double before = 0, after = 0;
      SendAt(MonotonicSeconds() + aim - HeardNow(), [&] {
        before = HeardNow() - NoteTime(i);
        Send(c.press, lane, true);
        after = HeardNow() - NoteTime(i);
      });
      const int hits = gm()->scorer().perfectShot;
      const int judged = gm()->scorer().timedNotes();
      for (int f = 0; f < 3; ++f) RealFrame();
      Send(c.press, lane, false);
      RealFrame();

      // Judged by when it was sent: a busy machine may hold the test's send up a little.
      const JudgementRow* row = JudgementFor(before);
      ASSERT_NE(row, nullptr) << "on the clock input is stamped on, the song was heard "
                              << before * 1000 << " ms from the note when it was pressed";
      ASSERT_EQ(gm()->scorer().timedNotes(), judged + 1) << "the press found no note";
      EXPECT_EQ(gm()->scorer().lastJudgement()->row, row);
      EXPECT_EQ(gm()->scorer().perfectShot, hits + (row == &kJudgements[0] ? 1 : 0));
      // SDL's stamps count whole milliseconds, so the error is good to one, and to what the
      // window's reading of SDL's count against the monotonic clock adds (some microseconds).
      constexpr double kToleranceMs = 1.2;
      const std::string sent = "sent " + std::to_string(before * 1000) + " to " +
                               std::to_string(after * 1000) + " ms from the note";
      EXPECT_GE(gm()->scorer().lastErrorMs(), before * 1000 - kToleranceMs) << sent;
      EXPECT_LE(gm()->scorer().lastErrorMs(), after * 1000 + kToleranceMs) << sent;
    }
  }

  std::vector<int> attached_;
  SDL_Joystick* pad_ = nullptr;
  double nextFrame_ = 0;
  double frameCost_ = 0;      // how long the last frame took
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

// An X server of our own on a free display: Xvfb picks the number and writes it to a pipe.
class OwnXServer {
 public:
  OwnXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x1024x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && poll(&p, 1, 200) >= 0) {
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      char ch = 0;
      if (read(fds[0], &ch, 1) != 1 || ch == '\n') break;
      number += ch;
    }
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~OwnXServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The child half runs on the test's X server: real key events from the X server to the window.
TEST_F(PressClockTest, RealXKeyPressesAreJudgedOnTime) {
  const std::vector<Case> cases = {{Press::XKey, 0.0}, {Press::XKey, 0.030}};
  if (std::getenv(kXChildVariable)) {
    firstNote_ = 4.0;
    OpenSong(Device::NoSound, cases, false);
    FocusXWindow();
    PlayCases(cases);
    return;
  }
  const OwnXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start (scripts/bootstrap installs it)";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string log = std::filesystem::temp_directory_path() /
                          ("arrowsong_xtest_" + std::to_string(::getpid()) + ".txt");
  // The X11 path brings in libraries whose own start-up allocations the leak checker reports once
  // they are unloaded; the code under test is leak-checked off-screen above.
  const std::string command = "env -u SDL_VIDEODRIVER DISPLAY=" + server.display() +
                              " ASAN_OPTIONS=detect_leaks=0 " + kXChildVariable + "=1 '" + self +
                              "' --gtest_filter=PressClockTest.RealXKeyPressesAreJudgedOnTime > '" +
                              log + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(log);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace arrowsong
