#pragma once
// Boots the game (on headless back ends unless it is handed others) and drives it: frames,
// seconds, lanes, clicks. The script runner, the windowed run and the in-process tests stand on it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"
#include "standins/ad_network.hpp"

namespace arrowsong {

struct HarnessOptions {
  std::filesystem::path assets;   // empty: the default asset root
  std::filesystem::path dataDir;  // empty: an in-memory store
  // The player's songs folder; empty: dataDir's, or none with an in-memory store.
  std::filesystem::path songsDir;
  uint64_t seed = 1;
  double frameSeconds = 1.0 / 60.0;
  std::string startScene;  // empty: no scene is loaded
  // Stored before the first scene: a value that reads as a whole number is stored as an integer.
  std::vector<std::pair<std::string, std::string>> prefs;
  bool installGame = true;  // register the game's scenes and content
  // The ad service the app owns: attached to the engine with its overlay, in the game's words.
  bool adNetwork = true;
  AdSettings ads;
  EngineOptions engine;  // back ends; headless when left empty
};

// A step that could not be carried out (a control that is missing, hidden or covered).
class HarnessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// SIGTERM and SIGINT end a run cleanly: once one has come, every loop of the harness returns at
// its next frame and the runner writes what it must before it exits.
void InstallStopSignals();
// The signal that asked the run to stop, or 0.
int StopSignal();
// For tests: as if `signal` had come (0 clears it).
void SetStopSignal(int signal);

// "42" and "-7" are whole numbers; "4.5", "12abc" and "" are not.
bool ParseWholeNumber(const std::string& text, int& value);
// Stores an integer when the text is a whole number, else a string.
void SetPrefFromText(const std::string& key, const std::string& value);

class Harness {
 public:
  explicit Harness(HarnessOptions options = {});
  ~Harness();

  Engine& engine() { return *engine_; }
  // How each frame is run and what else ends the harness's loops besides a stop signal. The
  // windowed run paces its frames to the display and pumps input between them, so a script, a
  // time limit and a player all go through that one loop; by default a frame is engine().Frame().
  void SetLoop(std::function<void()> frame, std::function<bool()> stop);
  void Step();
  // A stop signal came, or the loop's own end (a window closed) was reached.
  bool stopped() const;
  // The attached ad service; throws NoAdNetwork when the harness was built without one.
  AdNetwork& ads();
  void Frames(long count);
  void Seconds(double seconds);
  // Runs until either limit is reached, whichever comes first.
  void FramesOrSeconds(long frames, double seconds);
  // Runs frames until the condition holds; false when `timeoutSeconds` of game-loop time pass
  // first.
  bool RunUntil(const std::function<bool()>& condition, double timeoutSeconds);

  static Key LaneKey(int lane);
  void Press(int lane);
  void Release(int lane);
  // Press now, release on the next frame.
  void Tap(int lane);
  // Presses and releases the pointer on the centre of a control, as a player would.
  void Click(const std::string& path);
  void PointerDown(const std::string& path);
  void PointerUp(const std::string& path);
  Vec2 ScreenPointOf(const std::string& path);
  // A finger pressed at `from`, moved evenly to `to` over `seconds` (a frame at least), and lifted
  // there. Points are screen pixels from the lower-left corner.
  void Drag(Vec2 from, Vec2 to, double seconds = kDragSeconds);
  // The mouse wheel turned `notches` (positive: away from the player, towards the top of a list).
  void Wheel(int notches);
  // Drags the scrolled list that holds `path` (its nearest masked viewport), by a spot of the list
  // a finger can press, until `path` is inside it (the whole of it where it fits and the list
  // allows, its centre at least); throws when the list cannot be dragged or its end comes first.
  void ScrollTo(const std::string& path);
  // Presses and releases the key or pad button named `name` (any case) as the back end would
  // report it, so the bindings decide what it does; throws for a name no control has.
  void PressKey(const std::string& name);
  static constexpr double kDragSeconds = 0.3;

  GameObject* Find(const std::string& path) const;  // inactive objects too
  GameObject& Require(const std::string& path) const;
  template <class T>
  T& Get(const std::string& path) const {
    T* c = Require(path).GetComponent<T>();
    if (!c) throw HarnessError(path + " has no such component");
    return *c;
  }
  std::string ActiveScene() const;
  double seconds() const;  // real (virtual-clock) seconds since boot

 private:
  // Declared first so it outlives the engine: components reach it until the engine is torn down.
  std::unique_ptr<AdNetwork> ads_;
  std::unique_ptr<Engine> engine_;
  double frameSeconds_;
  std::function<void()> frame_;
  std::function<bool()> stop_;
};

}  // namespace arrowsong
