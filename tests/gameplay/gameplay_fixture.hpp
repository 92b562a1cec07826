#pragma once
// A gameplay scene on the fixture asset tree, with the store's choices set first.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/harnesses.hpp"
#include "app/harness.hpp"
#include "content/progress_store.hpp"
#include "content/song_choice.hpp"
#include "gameplay/arrow_button_controller.hpp"
#include "gameplay/arrow_spawner.hpp"
#include "gameplay/falling_note.hpp"
#include "gameplay/game_manager.hpp"
#include "gameplay/lane_receptor.hpp"
#include "platform/core/camera.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/data/prefs.hpp"
#include "platform/media/audio_clip.hpp"
#include "platform/media/audio_device.hpp"
#include "scenes/gameplay_scene.hpp"

namespace arrowsong::testing {

inline std::filesystem::path FixtureAssets() {
  return std::filesystem::path(ARROWSONG_SOURCE_DIR) / "tests/fixtures/assets";
}

// Free-play indices of the fixture catalogue.
inline constexpr int kFreeTap = 0, kFreeHolds = 1, kFreeRules = 2, kFreeBroken = 3, kFreeMany = 4;

struct Choice {
  std::string mode = modes::kStoryMode;
  int week = 0;
  int diff = 0;
  int freePlaySong = 0;
  int storySong = 0;
  // The screen, in pixels; 0 keeps the engine's default.
  int screenWidth = 0, screenHeight = 0;
  // Stored before the scene opens: {key, value}.
  std::vector<std::pair<std::string, int>> prefs;
  // Seconds a frame of the virtual clock lasts.
  double frameSeconds = 1.0 / 60;
  // The audio device says it is a sound card (it still runs on the virtual clock), so the song
  // waits for its decode as in the window rather than joining it.
  bool cardLikeAudio = false;
  // A sound card that takes whole buffers of this many frames, each heard after one queued before
  // it, as SDL's callback does (still on the virtual clock); 0 keeps the virtual device.
  int cardBufferFrames = 0;
  // The rate the song is played at, handed with the choice the stored keys describe.
  double rate = 1.0;
  // OpenChart: this clip file as the song's track instead of a silent one.
  std::filesystem::path track;
  // Run once the choices are stored, before the scene loads (and reads them).
  std::function<void()> beforeLoad;
  // Last word on the harness's options (a window, a device, a clock of its own).
  std::function<void(HarnessOptions&)> boot;
};

class CardLikeAudioDevice final : public VirtualAudioDevice {
 public:
  bool IsVirtual() const override { return false; }
};

class BufferedCardAudioDevice final : public AudioDevice {
 public:
  explicit BufferedCardAudioDevice(int bufferFrames)
      : frames_(bufferFrames), buffer_(2 * static_cast<size_t>(bufferFrames)) {
    mixer().SetQueuedFrames(bufferFrames);
  }
  // The card asks for the next buffer as soon as the one before it has begun to play.
  void Pump(double now) override {
    if (!start_) start_ = now;
    while (static_cast<double>(mixer().FramesRendered()) <= (now - *start_) * kOutputRate) {
      mixer().StampNextRender(now);
      mixer().Render(buffer_.data(), frames_);
    }
  }
  double PlaybackClock() const override {
    return static_cast<double>(mixer().FramesRendered()) / kOutputRate;
  }
  bool IsVirtual() const override { return false; }
  double Now() const override { return Time::realtimeSinceStartup; }

 private:
  int frames_;
  std::vector<float> buffer_;
  std::optional<double> start_;
};

// A device on the virtual clock that mixes for real: each pump renders exactly the frames the
// clock has moved on, and keeps them, so a test reads what the mixer produced and when.
class RenderingAudioDevice final : public AudioDevice {
 public:
  void Pump(double now) override {
    if (!start_) start_ = now;
    const auto target = static_cast<int64_t>(std::llround((now - *start_) * kOutputRate));
    const int64_t frames = target - mixer().FramesRendered();
    if (frames <= 0) return;
    mixer().StampNextRender(now);
    const size_t at = out.size();
    out.resize(at + 2 * static_cast<size_t>(frames));
    mixer().Render(out.data() + at, static_cast<int>(frames));
  }
  double PlaybackClock() const override {
    return static_cast<double>(mixer().FramesRendered()) / kOutputRate;
  }
  double Now() const override { return Time::realtimeSinceStartup; }
  bool IsVirtual() const override { return true; }
  // The device clock at output frame `frame`.
  double TimeOf(int64_t frame) const { return start_.value_or(0) + double(frame) / kOutputRate; }

  std::vector<float> out;  // interleaved stereo, from the first pump on

 private:
  std::optional<double> start_;
};

// One player entry of a chart: time and hold in milliseconds, lane 0-3.
struct Entry {
  double timeMs;
  int lane;
  double holdMs = 0;
};

class GameplayTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }
  void TearDown() override {
    h.reset();
    if (!assets_.empty()) std::filesystem::remove_all(assets_);
    Screen::width = 540;
    Screen::height = 960;
    ResetSharedState(false);
  }

  // Opens the gameplay scene with these choices; the song starts 1 s of game time later.
  void Open(const Choice& c, uint64_t seed = 1) {
    h.reset();
    HarnessOptions o;
    o.assets = assets_.empty() ? FixtureAssets() : assets_;
    o.seed = seed;
    o.frameSeconds = c.frameSeconds;
    if (c.cardLikeAudio) o.engine.audio = std::make_unique<CardLikeAudioDevice>();
    if (c.cardBufferFrames > 0)
      o.engine.audio = std::make_unique<BufferedCardAudioDevice>(c.cardBufferFrames);
    o.ads = adSettings;
    if (c.boot) c.boot(o);
    h = std::make_unique<Harness>(std::move(o));
    if (c.screenWidth > 0) {
      Screen::width = c.screenWidth;
      Screen::height = c.screenHeight;
    }
    Prefs::OpenMemory();
    for (const auto& [key, value] : c.prefs) Prefs::SetInt(key, value);
    Prefs::SetString(keys::kGameMode, c.mode);
    Prefs::SetInt(keys::kWeek, c.week);
    Prefs::SetInt(keys::kDiff, c.diff);
    Prefs::SetInt(keys::kFreePlaySong, c.freePlaySong);
    StoryPlace() = c.storySong;
    if (c.rate != 1.0) {
      SongChoice choice = SongChoice::FromStore(c.storySong);
      choice.options.rate = c.rate;
      HandSongChoice(choice);
    }
    if (c.beforeLoad) c.beforeLoad();
    h->engine().LoadSceneNow(kGameplaySceneName);
  }
  void OpenFree(int index, int week = 0) {
    Choice c;
    c.mode = modes::kFreePlay;
    c.freePlaySong = index;
    c.week = week;
    Open(c);
  }
  // From the next Open on: the fixture tree copied, with the sounds the song build made beside
  // it, for tests that listen to the game.
  void WithBuiltSounds() {
    namespace fs = std::filesystem;
    UseOwnAssets();
    const fs::path built = fs::path(ARROWSONG_BINARY).parent_path() / "assets" / "Sounds";
    if (!fs::exists(assets_ / "Sounds"))
      fs::copy(built, assets_ / "Sounds", fs::copy_options::recursive);
  }
  // Free play of a chart of our own: the fixture tree copied, its "Rules" song replaced by these
  // entries over a silent track of `seconds`.
  void OpenChart(const std::vector<Entry>& entries, Choice c = {}, double seconds = 20) {
    h.reset();
    UseOwnAssets();
    std::string notes;
    for (const Entry& e : entries)
      notes += (notes.empty() ? "" : ",") + std::string("[") + std::to_string(e.timeMs) + "," +
               std::to_string(e.lane) + "," + std::to_string(e.holdMs) + "]";
    std::ofstream(assets_ / "Songs/Rules/rules.json")
        << R"({"song": {"song": "Own Chart", "notes": [{"mustHitSection": true, "sectionNotes": [)"
        << notes << R"(]}], "bpm": 120, "speed": 1.0}})";
    std::filesystem::remove(assets_ / "Songs/Rules/Inst.ogg");
    if (!c.track.empty()) {
      std::filesystem::copy_file(c.track, assets_ / "Songs/Rules/Inst.ogg");
    } else {
      AudioClip silence;
      silence.sampleRate = 1000;
      silence.channels = 1;
      silence.samples.assign(static_cast<size_t>(seconds * 1000), 0.0f);
      WriteWav(assets_ / "Songs/Rules/Inst.wav", silence);
    }
    c.mode = modes::kFreePlay;
    c.freePlaySong = kFreeRules;
    Open(c);
  }
  // The stamp, on the audio device's clock, of the moment the song clock reads `songTime` (which
  // runs at the song's rate).
  double StampOf(double songTime) const {
    const double now = Engine::Get().audio().Now();
    return now - (gm()->clock().SongTimeAt(now) - songTime) / gm()->clock().rate();
  }
  ArrowButtonController& lanes() const { return h->Get<ArrowButtonController>("Input"); }
  // Runs to `songTime` and presses (and lets go of) the lane at exactly that song time.
  void TapAt(int lane, double songTime) {
    RunToSongTime(songTime);
    lanes().PressLaneAt(lane, StampOf(songTime));
    lanes().ReleaseLaneAt(lane, StampOf(songTime));
  }
  // Runs until the song has started (its notes are scheduled).
  void RunToStart() {
    ASSERT_TRUE(h->RunUntil([&] { return gm() && gm()->flow().started; }, 3.0)) << LogText();
  }
  bool RunToEnd(double timeout = 120) {
    return h->RunUntil([&] { return gm()->flow().stopped; }, timeout);
  }

  GameManager* gm() const { return GameManager::instance.get(); }
  ArrowSpawner& spawner() const { return *gm()->GetComponent<ArrowSpawner>(); }
  LaneReceptor& receptor(int lane) const { return *gm()->Receptor(lane); }
  // The song clock.
  double SongTime() const { return gm()->clock().songTime(); }
  void RunToSongTime(double seconds) {
    ASSERT_TRUE(h->RunUntil([&] { return SongTime() >= seconds; }, seconds + 5));
  }
  int LiveNotes() const;

  static std::string LogText() {
    std::string s;
    for (const auto& r : Debug::Records()) s += r.text + "\n";
    return s;
  }

  AdSettings adSettings;  // the ad service of the next Open
  std::unique_ptr<Harness> h;
  std::filesystem::path assets_;

 private:
  // A copy of the fixture tree of this test's own, made once.
  void UseOwnAssets() {
    if (!assets_.empty()) return;
    // A parameterised test's name has a slash in it.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    assets_ = std::filesystem::temp_directory_path() /
              ("arrowsong-chart-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(assets_);
    std::filesystem::copy(FixtureAssets(), assets_, std::filesystem::copy_options::recursive);
  }
};

inline int GameplayTest::LiveNotes() const {
  GameObject* notes = h->Find("Notes");
  return notes ? notes->transform.childCount() : 0;
}

}  // namespace arrowsong::testing
