#pragma once
// The autoplay bot: presses a lane's button when its note's time comes and holds it for a hold
// note's length, through the same press and release handlers as a finger. It has no other way
// into scoring.

#include <array>
#include <deque>
#include <unordered_map>

#include "platform/core/engine.hpp"
#include "platform/core/object.hpp"

namespace arrowsong {

class Autoplay final : public FrameService {
 public:
  explicit Autoplay(Engine& engine);
  ~Autoplay() override;
  Autoplay(const Autoplay&) = delete;
  Autoplay& operator=(const Autoplay&) = delete;

  void BeginFrame() override;
  int presses() const { return presses_; }

 private:
  struct Pending {
    Ref<GameObject> note;
    double windowCloses;  // game time
  };
  struct Lane {
    std::deque<Pending> pending;
    std::deque<double> closes;  // when the windows opened by recent entries close
    bool held = false;
    double releaseAt = 0;
  };
  void WatchNotes();
  void Press(int lane);
  void Release(int lane);

  Engine* engine_;
  std::array<Lane, 4> lanes_;
  // Notes seen falling, and whether they have entered their receptor yet.
  struct Watched {
    Ref<GameObject> note;
    bool entered = false;
  };
  std::unordered_map<const GameObject*, Watched> watched_;
  int presses_ = 0;
};

// For `--autoplay` and the script line `autoplay on|off`: a bot on the running engine, or none.
void EnableAutoplay(bool on);
bool AutoplayEnabled();

// Wires gameplay into the command line's runs: `--autoplay` (in RunOptions::extra), the script
// line `autoplay on|off`, the report's "songs" section, and, for an unattended run with a report,
// stopping after the first song's end. Call once before running.
void InstallGameplayAutomation();

}  // namespace arrowsong
