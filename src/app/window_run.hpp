#pragma once
// The windowed run: the game in a real SDL window, with the sound card and the clock that follows
// it. main() calls this when --headless is not given.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "app/run.hpp"
#include "platform/core/frame_pacer.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {

struct WindowRunOptions {
  WindowOptions window;
  // Data directory, asset root, start scene, --set values and seed, as on the command line;
  // without a seed the window seeds from the clock.
  RunOptions run;
  // Registers scenes and content once the engine exists; empty: the whole game.
  std::function<void()> install;
  bool sound = true;  // false: the virtual audio device, silent
  // --screenshot FILE --at S: after S seconds of real time, write the frame and quit.
  std::filesystem::path screenshot;
  double screenshotAt = 0;
  // Hooked to the window's focus (the game pauses its song when it goes to the background).
  std::function<void(bool focused)> focusChanged;
  // Quit by itself after this many seconds of real time (0: run until the window closes).
  double quitAfter = 0;
};

// Runs frames until the window closes. Returns the process exit status: 0, or 1 when no window can
// be opened (after saying so in one line on stderr) or a requested screenshot could not be written.
int RunWindowed(const WindowRunOptions& options);

// Waits until `next` (a monotonic time in seconds), pumping the window's input about every
// millisecond meanwhile so each event is stamped close to when it happened; with `pump` false it
// sleeps through, as a loop that reads input only at frames would.
void WaitForFrame(SdlBackend& window, double next, bool pump = true);

// The window's frame cadence. With vsync in effect each frame starts just in time for the
// display's refresh, so its present hardly waits (a present blocks with no input pumped); without,
// at most 120 frames a second. Input is pumped while a frame waits.
class WindowFramePacing {
 public:
  explicit WindowFramePacing(SdlBackend& window);
  // Around each engine.Frame(): before it, and after it (waits for the next frame's start).
  void FrameStarts();
  void FrameDone();
  bool pacedToRefresh() const { return pacer_.pacing(); }

 private:
  SdlBackend& window_;
  FramePacer pacer_;
  double next_, frameStart_ = 0;
};

// Writes the current frame of the running window as a PNG; false headless or on failure.
bool TakeScreenshot(const std::filesystem::path& file);

// The script line "screenshot FILE".
void RegisterWindowCommands();

}  // namespace arrowsong
