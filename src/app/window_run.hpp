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

// Runs the game in the window until the window closes, a signal comes, or the script, the time
// limit or an unattended report run ends, all through one paced loop; writes --report at every
// end. Returns the process exit status: 0; 1 when no window can be opened (after saying so in one
// line on stderr), a requested screenshot could not be written or a script's expectation failed;
// 2 for a bad script or report path; 128 + the signal.
int RunWindowed(const WindowRunOptions& options);

// Waits until `next` (a monotonic time in seconds), pumping the window's input about every
// millisecond meanwhile so each event is stamped close to when it happened; with `pump` false it
// sleeps through, as a loop that reads input only at frames would.
// Returns how many times input was pumped.
long WaitForFrame(SdlBackend& window, double next, bool pump = true);

// The window's frame cadence. With vsync in effect each frame starts just in time for the
// display's refresh, so its present hardly waits (a present blocks with no input pumped); with
// vsync asked of a renderer that has none (the software one, or GL on a window server that ignores
// the swap interval), one frame every refresh period, each drawn ahead and presented at its
// moment; without, at most 120 frames a second. Input is pumped while a frame waits.
class WindowFramePacing {
 public:
  explicit WindowFramePacing(SdlBackend& window);
  // Around each engine.Frame(): before it, and after it (waits for the next frame's start).
  void FrameStarts();
  void FrameDone();
  bool pacedToRefresh() const { return pacer_.pacing(); }
  // What the run report shows of the loop: frames through it, those paced to the display's
  // refresh, and how often input was pumped while frames waited.
  struct Stats {
    long frames = 0, pacedFrames = 0, pumps = 0;
  };
  const Stats& stats() const { return stats_; }

 private:
  Stats stats_;
  SdlBackend& window_;
  FramePacer pacer_;
  double next_, frameStart_ = 0;
  double slot_ = 0;  // when the last frame was to be shown, on the refresh grid
};

// Writes the current frame of the running window as a PNG; false headless or on failure.
bool TakeScreenshot(const std::filesystem::path& file);

// The script line "screenshot FILE".
void RegisterWindowCommands();

}  // namespace arrowsong
