// A song at another rate, heard: through the mixer's own rendering and a sound card's queue, the
// song clock reads a sound's song time at the moment that sound reaches the ear.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "gameplay_fixture.hpp"

namespace arrowsong::testing {
namespace {

// A sound card on the virtual clock that takes whole buffers, each heard after `queued` frames
// already waiting, and keeps what it was given, with the device time each buffer was taken.
class QueuedRenderingDevice final : public AudioDevice {
 public:
  QueuedRenderingDevice(int bufferFrames, int queuedFrames)
      : frames_(bufferFrames), queued_(queuedFrames) {
    mixer().SetQueuedFrames(queuedFrames);
  }
  void Pump(double now) override {
    if (!start_) start_ = now;
    // To the nearest frame: a product that lands a hair under a buffer's end would hold that
    // buffer back a frame and take two at once the frame after, which no card does.
    while (mixer().FramesRendered() <= std::llround((now - *start_) * kOutputRate)) {
      mixer().StampNextRender(now);
      taken.push_back(now);
      const size_t at = out.size();
      out.resize(at + 2 * static_cast<size_t>(frames_));
      mixer().Render(out.data() + at, frames_);
    }
  }
  double PlaybackClock() const override {
    return static_cast<double>(mixer().FramesRendered()) / kOutputRate;
  }
  // On the virtual clock: the song waits for its decode rather than racing it.
  bool IsVirtual() const override { return true; }
  double Now() const override { return Time::realtimeSinceStartup; }
  // When output frame `frame` reaches the ear: its buffer's start waits for the queue ahead.
  double HeardAt(int64_t frame) const {
    const size_t buffer = static_cast<size_t>(frame / frames_);
    return taken.at(buffer) + static_cast<double>(queued_ + frame % frames_) / kOutputRate;
  }

  std::vector<float> out;
  std::vector<double> taken;

 private:
  int frames_, queued_;
  std::optional<double> start_;
};

class PlayRateTest : public GameplayTest {};

TEST_F(PlayRateTest, TheSongClockReadsASoundsSongTimeWhenItIsHeardAtEveryRate) {
  namespace fs = std::filesystem;
  // The track: silence, then a tone from song second 2.5.
  AudioClip track;
  track.sampleRate = 48000;
  track.channels = 1;
  for (int i = 0; i < 6 * 48000; ++i) {
    const double t = i / 48000.0;
    track.samples.push_back(t < 2.5 ? 0.0f
                                    : 0.4f * float(std::sin(2 * std::numbers::pi * 440 * t)));
  }
  const fs::path wav =
      fs::temp_directory_path() / ("arrowsong-rate-track-" + std::to_string(::getpid()) + ".wav");
  WriteWav(wav, track);
  for (double rate : {0.75, 1.5, 2.0}) {
    SCOPED_TRACE(rate);
    QueuedRenderingDevice* device = nullptr;
    Choice c;
    c.rate = rate;
    c.track = wav;
    // One buffer a frame, so the card takes each one as its time comes, as a real one does.
    c.frameSeconds = 1024.0 / 48000;
    c.boot = [&](HarnessOptions& o) {
      auto d = std::make_unique<QueuedRenderingDevice>(1024, 2048);
      device = d.get();
      o.engine.audio = std::move(d);
    };
    OpenChart({{5000, 1}}, c);
    RunToStart();
    ASSERT_NE(device, nullptr);
    // Where the clock says the tone will be heard, from well before it.
    RunToSongTime(2.0);
    const double now = Engine::Get().audio().Now();
    const double expected = now + (2.5 - gm()->clock().SongTimeAt(now)) / rate;
    RunToSongTime(2.8);
    // Where it is heard: its first frame above a quarter of its level.
    int64_t onset = 0;
    const auto frames = static_cast<int64_t>(device->out.size() / 2);
    while (onset < frames && std::abs(device->out[2 * onset]) < 0.1f) ++onset;
    ASSERT_LT(onset, frames) << "the tone was not rendered";
    EXPECT_NEAR(device->HeardAt(onset), expected, 0.008);
  }
  fs::remove(wav);
}

}  // namespace
}  // namespace arrowsong::testing
