#pragma once
// The browser back end, beside the SDL one and behind the same seams: frames drawn on the page's
// 2D canvas (filling a portrait phone screen, letterboxed to portrait elsewhere, at the device's
// pixel ratio), input from pointer events (each finger its own pointer), the keyboard and the
// Gamepad API, the page's visibility as the window's focus, and sound through Web Audio fed by
// our own mixer. The page side of it is web/arrowsong_web.js.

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
  // frame-rate readout as a box the page lays over the canvas's corner.
  bool IsFullscreen() const override;
  void SetFullscreen(bool on) override;
  std::string TakeFullscreenRefusal() override;
  void SetVsync(bool) override {}
  bool CanSwitchVsync() const override { return false; }
  void SetShowFrameRate(bool on) override;
  bool showFrameRate() const override { return showFps_; }

 private:
  bool showFps_ = false;
};

std::unique_ptr<WebBackend> CreateWebBackend();

// Web Audio: a script processor pulls buffers from the mixer, and the device clock is the audio
// context's playback time of what was pulled. Browsers hold sound back until the player's first
// gesture; until then (and whenever the context stops pulling) the mixer advances along the real
// clock, silently, as the virtual device does, so nothing waits on a sound that cannot start.
class WebAudioDevice : public AudioDevice {
 public:
  WebAudioDevice();
  ~WebAudioDevice() override;
  void Pump(double realNowSeconds) override;
  double PlaybackClock() const override;
  bool IsVirtual() const override { return false; }
  // The page's monotonic clock (performance.now), on which its input events are stamped too.
  double Now() const override;

  // From the page's audio callback: `frames` stereo frames into the device's buffer.
  const float* Render(int frames, double playbackTime);

 private:
  bool Live() const;
  std::vector<float> buffer_;
  double lastPump_ = -1;  // wall seconds
  double carry_ = 0;      // fractions of a frame not yet advanced
  // The last buffer handed to the page: where it starts in mixer frames and in context time.
  int64_t anchorFrame_ = -1;
  double anchorTime_ = 0;
  mutable double lastClock_ = 0;
};

}  // namespace arrowsong
