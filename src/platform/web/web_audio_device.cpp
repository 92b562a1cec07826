#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/web/web_backend.hpp"

// The page's audio context time in seconds, and whether its processor pulled a buffer lately.
EM_JS(double, aw_audio_time, (), { return ArrowsongWeb.audioTime(); });
EM_JS(int, aw_audio_live, (), { return ArrowsongWeb.audioLive() ? 1 : 0; });
EM_JS(void, aw_audio_open, (int rate, int frames), { ArrowsongWeb.audioOpen(rate, frames); });

namespace arrowsong {
namespace {

constexpr int kBufferFrames = 1024;
WebAudioDevice* theDevice = nullptr;

}  // namespace

WebAudioDevice::WebAudioDevice() : buffer_(2 * kBufferFrames) {
  theDevice = this;
  aw_audio_open(kOutputRate, kBufferFrames);
}

WebAudioDevice::~WebAudioDevice() {
  if (theDevice == this) theDevice = nullptr;
}

bool WebAudioDevice::Live() const { return aw_audio_live() != 0; }

// The engine's real clock follows this device, so the silent pace is the page's own wall clock.
double WebAudioDevice::Now() const { return emscripten_get_now() / 1000.0; }

void WebAudioDevice::Pump(double) {
  const double now = Now();
  const double last = lastPump_;
  lastPump_ = now;
  if (last < 0 || now <= last || Live()) return;
  // Silent until the context pulls: the mixer keeps the wall clock's pace meanwhile.
  carry_ += (now - last) * kOutputRate;
  const auto frames = static_cast<int64_t>(carry_);
  carry_ -= static_cast<double>(frames);
  if (frames > 0) {
    // Silent frames are heard, as it were, the moment they are advanced.
    mixer().SetQueuedFrames(0);
    mixer().StampNextRender(now);
    mixer().Advance(frames);
  }
}

const float* WebAudioDevice::Render(int frames, double playbackTime) {
  if (frames <= 0 || static_cast<size_t>(frames) * 2 > buffer_.size())
    buffer_.assign(2 * static_cast<size_t>(std::max(frames, 1)), 0.0f);
  anchorFrame_ = mixer().FramesRendered();
  anchorTime_ = playbackTime;
  // One buffer waits ahead of the ear, as the SDL device counts it; the clock carries a voice on
  // for at most one buffer, so counting more would keep a song's end from ever being heard.
  mixer().SetQueuedFrames(frames);
  mixer().StampNextRender(Now());
  mixer().Render(buffer_.data(), frames);
  carry_ = 0;
  return buffer_.data();
}

// What has been heard: the mixer frame at the start of the last buffer handed over, plus the time
// the context has played since that buffer began. It never runs ahead of what was mixed nor back.
double WebAudioDevice::PlaybackClock() const {
  const double mixed = static_cast<double>(mixer().FramesRendered()) / kOutputRate;
  double clock = mixed;
  if (anchorFrame_ >= 0 && Live()) {
    const double heard =
        static_cast<double>(anchorFrame_) / kOutputRate + (aw_audio_time() - anchorTime_);
    clock = std::min(heard, mixed);
  }
  lastClock_ = std::max(lastClock_, clock);
  return lastClock_;
}

}  // namespace arrowsong

extern "C" {
// The page's audio callback: fills `frames` interleaved stereo frames and returns where they are.
EMSCRIPTEN_KEEPALIVE const float* aw_audio_render(int frames, double playbackTime) {
  using arrowsong::theDevice;
  return theDevice ? theDevice->Render(frames, playbackTime) : nullptr;
}
}
