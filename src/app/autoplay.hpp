#pragma once
// The autoplay bot: presses a lane's button at its note's time and holds it for a hold note's
// length, through the same press and release handlers as a finger. Each press carries the stamp
// of the moment the note's time came, as a finger's event would; it has no other way into scoring.

#include <array>

#include "platform/core/engine.hpp"
#include "platform/core/object.hpp"

namespace arrowsong {

class GameManager;

class Autoplay final : public FrameService {
 public:
  explicit Autoplay(Engine& engine);
  ~Autoplay() override;
  Autoplay(const Autoplay&) = delete;
  Autoplay& operator=(const Autoplay&) = delete;

  void BeginFrame() override;
  int presses() const { return presses_; }

 private:
  struct Lane {
    bool held = false;
    double releaseAt = 0;  // song seconds
  };
  void Press(int lane, double stamp);
  void Release(int lane, double stamp);

  Engine* engine_;
  // The song being played, found in the scene once and kept while it lasts.
  Ref<GameManager> game_;
  std::array<Lane, 4> lanes_;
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
