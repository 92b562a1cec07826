#pragma once
// The browser back end, beside the SDL one and behind the same seams: frames drawn on the page's
// 2D canvas (filling the window, at the device's pixel ratio or a share of it), input from pointer
// events (each finger its own pointer), the keyboard and the Gamepad API, the page's visibility as
// the window's focus, and sound through Web Audio fed by our own mixer. The page side of it is
// web/arrowsong_web.js.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/display_controls.hpp"
#include "platform/core/render_backend.hpp"
#include "platform/media/audio_device.hpp"

namespace arrowsong {

class WebBackend : public RenderBackend, public DisplayControls {
 public:
  // Called when the page is hidden or shown again (a phone's "app went to the background"); the
  // game hooks its pause here. A hidden page gets no frames, so this comes straight from the
  // page's event, between frames.
  static inline std::function<void(bool visible)> onVisibilityChanged;

  // The settings screen's rows (web_display.cpp): fullscreen through the browser's Fullscreen
  // API; no vsync switch, since the browser paces every frame by the display's refresh; the
  // frame-rate readout as a box the page lays over the canvas's corner; the canvas drawn at a
  // share of the device's pixels (web/arrowsong_web.js chooses it when the setting says AUTO).
  bool IsFullscreen() const override;
  void SetFullscreen(bool on) override;
  std::string TakeFullscreenRefusal() override;
  void SetVsync(bool) override {}
  bool CanSwitchVsync() const override { return false; }
  void SetShowFrameRate(bool on) override;
  bool showFrameRate() const override { return showFps_; }
  bool CanScaleRender() const override { return true; }
  void SetRenderScale(int percent) override;
  int renderScale() const override;

 private:
  bool showFps_ = false;
};

std::unique_ptr<WebBackend> CreateWebBackend();

// Web Audio. The mixer runs on the page's main thread and its output is posted, a little ahead,
// to an AudioWorklet that plays it on the audio thread; the device clock is the mixer frame heard
// now, from what the worklet says it played when and the context's output timestamp. Where the
// browser has no AudioWorklet a script processor pulls buffers instead, and the clock is the
// context's playback time of what was pulled. Browsers hold sound back until the player's first
// gesture; until then (and whenever the context stops playing) the mixer advances along the real
// clock, silently, as the virtual device does, so nothing waits on a sound that cannot start.
class WebAudioDevice : public AudioDevice {
 public:
  // What the worklet keeps waiting, in frames: at least kQueueFrames, and twice the longest the
  // page went between posts over the last few seconds (a slow phone's long frames), up to
  // kMaxQueueFrames. It grows by a step each time a song's sound ran dry all the
  // same.
  static constexpr int kQueueFrames = 4096;
  static constexpr int kMaxQueueFrames = 14400;
  static constexpr double kQueueOverGap = 2;
  static constexpr double kGapWindowSeconds = 10;
  // The least the page posts at once (between frames the worklet's word tops it up), and the
  // most (a deeper queue the page asks for around a song's start fills over a few posts).
  static constexpr int kMinPostFrames = 256;
  static constexpr int kMaxPostFrames = 19200;

  WebAudioDevice();
  ~WebAudioDevice() override;
  void Pump(double realNowSeconds) override;
  double PlaybackClock() const override;
  bool IsVirtual() const override { return false; }
  // The page's monotonic clock (performance.now), on which its input events are stamped too.
  double Now() const override;

  // From the script processor: `frames` stereo frames into the device's buffer.
  const float* Render(int frames, double playbackTime);
  // Tops the worklet's blocks up to the queue it keeps (the frame's pump, and the worklet's
  // reports between frames). `atFrame`: a frame's pump, which always posts a little, so the
  // mixer's clock is stamped at the frame's own start.
  void Fill(bool atFrame);
  int queueFrames() const { return queueFrames_; }

 private:
  bool Live() const;
  void AdvanceSilently(double now);
  std::vector<float> buffer_;
  double lastPump_ = -1;  // wall seconds
  double carry_ = 0;      // fractions of a frame not yet advanced
  // The last buffer handed to the page: where it starts in mixer frames and in context time.
  int64_t anchorFrame_ = -1;
  double anchorTime_ = 0;
  mutable double lastClock_ = 0;
  // The worklet: whether blocks are flowing, and how many frames it is to keep waiting.
  bool posting_ = false;
  int64_t postedFrom_ = 0;  // the first frame posted since the worklet started afresh
  int queueFrames_ = kQueueFrames;
  int songStarved_ = 0;
  // The longest wait between posts in this window and the one before, and when this one began.
  double lastFill_ = -1, gapNow_ = 0, gapBefore_ = 0, gapWindowAt_ = 0;
};

}  // namespace arrowsong
