#pragma once
// What the player may change about the screen a back end draws on: the settings screen's
// fullscreen, vsync, frame-rate and render-scale rows. The SDL window and the browser page both
// offer it; headless runs have no screen and so none.

#include <string>

namespace arrowsong {

class DisplayControls {
 public:
  virtual ~DisplayControls() = default;
  virtual bool IsFullscreen() const = 0;
  // A browser may refuse (it wants a player's gesture); TakeFullscreenRefusal then says why.
  virtual void SetFullscreen(bool on) = 0;
  // Why the last fullscreen request was refused, once; empty when none was.
  virtual std::string TakeFullscreenRefusal() { return {}; }
  // Waits for the display's refresh, or not; a renderer that cannot switch keeps its way (logged).
  virtual void SetVsync(bool on) = 0;
  // False where frames are always paced by the display (a browser's animation frames).
  virtual bool CanSwitchVsync() const { return true; }
  // A frame-rate readout in the top-left corner, over everything.
  virtual void SetShowFrameRate(bool on) = 0;
  virtual bool showFrameRate() const = 0;
  // Where the screen can draw at fewer pixels than it shows and scale the picture up (a browser's
  // canvas): `percent` of its pixels, or 0 to choose by measured frame time. renderScale() is the
  // percent drawn now.
  virtual bool CanScaleRender() const { return false; }
  virtual void SetRenderScale(int /*percent*/) {}
  virtual int renderScale() const { return 100; }
};

}  // namespace arrowsong
