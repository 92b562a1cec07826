#pragma once
// A short buzz the player feels: the phone's vibration in a browser, a pad's rumble on the
// desktop. The back end that can buzz says how; headless runs have nothing to buzz with.

#include <functional>

namespace arrowsong::Haptics {

// How long a tick on a hit lasts: felt, and over before the next sixteenth at a fast tempo.
inline constexpr int kTickMs = 15;

struct Buzzer {
  std::function<bool()> available;  // something to buzz is there now (a pad that rumbles)
  std::function<void(int ms)> pulse;
};

// The back end's buzzer; an empty one (the default) buzzes nothing.
void SetBuzzer(Buzzer buzzer);
bool Available();
// One short pulse, where there is something to buzz.
void Tick();

}  // namespace arrowsong::Haptics
