#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/web/web_backend.hpp"

// The page's side of the sound (web/arrowsong_web.js). Frames are mixer frames, times the page's
// performance.now in milliseconds.
EM_JS(double, aw_audio_time, (), { return ArrowsongWeb.audioTime(); });
EM_JS(int, aw_audio_live, (), { return ArrowsongWeb.audioLive() ? 1 : 0; });
EM_JS(void, aw_audio_open, (int rate, int frames), { ArrowsongWeb.audioOpen(rate, frames); });
EM_JS(int, aw_audio_mode, (), { return ArrowsongWeb.audioMode(); });
EM_JS(double, aw_audio_heard_frame, (double nowMs),
      { return ArrowsongWeb.audioHeardFrame(nowMs); });
EM_JS(double, aw_audio_read_frame, (double nowMs), { return ArrowsongWeb.audioReadFrame(nowMs); });
EM_JS(double, aw_audio_latency_frames, (), { return ArrowsongWeb.audioLatencyFrames(); });
EM_JS(int, aw_audio_song_starved, (), { return ArrowsongWeb.audioSongStarved(); });
EM_JS(double, aw_audio_deep_queue_frames, (), { return ArrowsongWeb.audioDeepQueueFrames(); });
EM_JS(void, aw_audio_push, (const float* samples, int frames, double frame),
      { ArrowsongWeb.audioPush(samples, frames, frame); });
EM_JS(void, aw_audio_restart, (), { ArrowsongWeb.audioRestart(); });

namespace arrowsong {
namespace {

constexpr int kScriptFrames = 1024;  // the script processor's buffer
constexpr int kQuantum = 128;        // the worklet's output quantum
constexpr int kGrowFrames = 1024;
constexpr int kModeWorklet = 1;
WebAudioDevice* theDevice = nullptr;

}  // namespace

WebAudioDevice::WebAudioDevice() : buffer_(2 * (kMaxPostFrames + 2 * kQuantum)) {
  theDevice = this;
  aw_audio_open(kOutputRate, kScriptFrames);
}

WebAudioDevice::~WebAudioDevice() {
  if (theDevice == this) theDevice = nullptr;
}

bool WebAudioDevice::Live() const { return aw_audio_live() != 0; }

// The engine's real clock follows this device, so the silent pace is the page's own wall clock.
double WebAudioDevice::Now() const { return emscripten_get_now() / 1000.0; }

void WebAudioDevice::Pump(double) {
  const double now = Now();
  if (aw_audio_mode() == kModeWorklet && Live()) {
    lastPump_ = now;
    Fill(true);
    return;
  }
  posting_ = false;
  AdvanceSilently(now);
}

void WebAudioDevice::AdvanceSilently(double now) {
  const double last = lastPump_;
  lastPump_ = now;
  if (last < 0 || now <= last || Live()) return;
  // Silent until the context plays: the mixer keeps the wall clock's pace meanwhile.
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

void WebAudioDevice::Fill(bool atFrame) {
  if (aw_audio_mode() != kModeWorklet || !Live()) return;
  const double now = Now();
  const int64_t rendered = mixer().FramesRendered();
  if (!posting_) {
    // The mixer went on silently while nothing played: the worklet starts afresh from here.
    aw_audio_restart();
    posting_ = true;
    postedFrom_ = rendered;
    lastFill_ = -1;
  }
  // A song's sound that ran dry says the page is busier than the queue allows for.
  if (const int starved = aw_audio_song_starved(); starved > songStarved_) {
    songStarved_ = starved;
    queueFrames_ = std::min(queueFrames_ + kGrowFrames, kMaxQueueFrames);
  }
  const double read = aw_audio_read_frame(now * 1000);
  const int64_t waiting =
      rendered - std::max(postedFrom_, read < 0 ? rendered : static_cast<int64_t>(read));
  // How long the page goes between posts: the queue rides out the longest wait lately (but for
  // a song's start, which the deeper queue the page asks for then covers).
  const auto deep = static_cast<int64_t>(aw_audio_deep_queue_frames());
  if (lastFill_ >= 0 && deep == 0) gapNow_ = std::max(gapNow_, now - lastFill_);
  lastFill_ = now;
  if (now - gapWindowAt_ > kGapWindowSeconds) {
    gapBefore_ = gapNow_;
    gapNow_ = 0;
    gapWindowAt_ = now;
  }
  const auto riding =
      static_cast<int64_t>(kQueueOverGap * std::max(gapNow_, gapBefore_) * kOutputRate);
  const int64_t queue = std::max(
      {static_cast<int64_t>(queueFrames_), std::min<int64_t>(riding, kMaxQueueFrames), deep});
  int64_t frames = queue - waiting;
  if (atFrame) {
    if (waiting >= 2 * queue) return;
    frames = std::max<int64_t>(frames, kQuantum);
  } else if (frames < kMinPostFrames) {
    return;
  }
  frames = std::min<int64_t>((frames + kQuantum - 1) / kQuantum * kQuantum,
                             static_cast<int64_t>(buffer_.size() / 2));
  // What this buffer waits behind before it is heard: everything mixed since the frame heard now.
  const double heard = aw_audio_heard_frame(now * 1000);
  const double ahead = heard >= 0 ? static_cast<double>(rendered) - heard
                                  : static_cast<double>(waiting) + aw_audio_latency_frames();
  mixer().SetQueuedFrames(std::max<int64_t>(0, std::llround(ahead)));
  mixer().StampNextRender(now);
  mixer().Render(buffer_.data(), static_cast<int>(frames));
  aw_audio_push(buffer_.data(), static_cast<int>(frames), static_cast<double>(rendered));
  carry_ = 0;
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

// What has been heard. From the worklet: the mixer frame at the ear now. From the script
// processor: the mixer frame at the start of the last buffer handed over, plus the time the
// context has played since that buffer began. It never runs ahead of what was mixed nor back.
double WebAudioDevice::PlaybackClock() const {
  const double mixed = static_cast<double>(mixer().FramesRendered()) / kOutputRate;
  double clock = mixed;
  if (posting_ && Live()) {
    const double heard = aw_audio_heard_frame(Now() * 1000);
    clock = heard >= 0 ? std::min(heard / kOutputRate, mixed) : lastClock_;
  } else if (anchorFrame_ >= 0 && Live()) {
    const double heard =
        static_cast<double>(anchorFrame_) / kOutputRate + (aw_audio_time() - anchorTime_);
    clock = std::min(heard, mixed);
  }
  lastClock_ = std::max(lastClock_, clock);
  return lastClock_;
}

}  // namespace arrowsong

extern "C" {
// The script processor's callback: fills `frames` interleaved stereo frames and returns where
// they are.
EMSCRIPTEN_KEEPALIVE const float* aw_audio_render(int frames, double playbackTime) {
  using arrowsong::theDevice;
  return theDevice ? theDevice->Render(frames, playbackTime) : nullptr;
}
// The worklet reported between frames: its blocks are topped up.
EMSCRIPTEN_KEEPALIVE void aw_audio_fill() {
  if (arrowsong::theDevice) arrowsong::theDevice->Fill(false);
}
}
