#pragma once
// The SDL2 window (or off-screen surface): draws the loaded scenes, feeds input, takes screenshots.
// SDL itself stays inside the .cpp, so game code may include this header for its hooks.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/display_controls.hpp"
#include "platform/core/draw_list.hpp"
#include "platform/core/render_backend.hpp"
#include "platform/core/sprite.hpp"

namespace arrowsong {

struct WindowOptions {
  int width = 540, height = 960;
  bool fullscreen = false;
  bool software = false;  // SDL's software renderer: byte-for-byte repeatable frames
  bool vsync = true;
  std::string title = "Arrowsong";
};

class SdlBackend : public RenderBackend, public DisplayControls {
 public:
  // Called on the main thread, inside the input step, when the window gains or loses focus (a
  // phone's "app went to the background"). The game hooks its pause here.
  static inline std::function<void(bool focused)> onFocusChanged;

  // What the renderer turned out to be, for the report and the benchmarks.
  virtual std::string RendererName() const = 0;
  // As a player dragging the window's corner would; the new size arrives with the next events.
  virtual void SetWindowSize(int width, int height) = 0;
  // Lets SDL collect pending input now, so each event is stamped close to when it happened (SDL
  // stamps events when they are pumped; keys, mouse buttons and touches on X11 carry the
  // server's own time, and pads are read by a thread of their own, so neither needs this). The
  // run loop calls it while a frame waits.
  virtual void PumpEvents() = 0;
  // Waits until `until` (monotonic seconds), pumping input about every millisecond meanwhile.
  // Returns how many times it pumped.
  virtual long WaitUntil(double until) = 0;
  // The next frame is drawn to the end, then presented at `at` (monotonic seconds), input pumped
  // while it waits: frames shown at even moments whatever their work took. 0: at once. For the
  // next frame only.
  virtual void PresentAt(double at) = 0;
  // How many times input was pumped while frames were drawn (about every millisecond of drawing).
  virtual long pumpsWhileDrawing() const = 0;
  // When the last frame's present was called and when it returned (the monotonic clock), and the
  // display's refresh period (1/60 s when the display does not say).
  // `drawn`: when the frame was drawn, before it waited for its moment (PresentAt).
  struct PresentTiming {
    double drawn = 0, called = 0, returned = 0;
  };
  virtual PresentTiming lastPresent() const = 0;
  // How many key, mouse-button and finger stamps came from the window system's own event times
  // (X11), and how many from SDL's stamp at the pump.
  struct StampCounts {
    long server = 0, pumped = 0;
  };
  virtual StampCounts stampCounts() const = 0;
  virtual double RefreshSeconds() const = 0;
  // True when vsync is asked of a renderer that has none of its own (the software one, or a GL
  // one whose swap interval the window server ignores): its presents return at once and the run
  // loop shows a frame every refresh period instead.
  virtual bool LoopWaitsForRefresh() const = 0;
  // What the last frame asked of the device: its draw calls (clears, fills, copies, batches of
  // triangles) and the pictures it uploaded.
  struct DrawCounts {
    long calls = 0, uploads = 0;
  };
  virtual DrawCounts drawCountsLastFrame() const = 0;
  // Where the last frame's pixels went (the draw list's count).
  virtual DrawStats drawStatsLastFrame() const = 0;
};

// An SDL event's timestamp (milliseconds since SDL started) on the monotonic clock, which input
// stamps and the sound card's buffers share.
double SdlEventStamp(uint32_t sdlTicks);

// Opens the window. Throws std::runtime_error with a one-line message when no display (or no
// renderer) can be opened.
std::unique_ptr<SdlBackend> CreateSdlBackend(const WindowOptions& options);

// Reads a PNG (a screenshot, say) into pixels. Throws std::runtime_error when it cannot.
Image32 ReadPngFile(const std::filesystem::path& file);
// Writes pixels as a PNG; false when it cannot.
bool WritePngFile(const std::filesystem::path& file, const Image32& image);

}  // namespace arrowsong
