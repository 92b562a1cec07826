/*
 * Keeps one process-wide buzzer and pulses it only if a pulse function is set and its optional
 * availability check agrees.
 */
#include "platform/core/haptics.hpp"

#include <utility>

namespace arrowsong::Haptics {
namespace {

Buzzer& Current() {
  static Buzzer buzzer;
  return buzzer;
}

}  // namespace

void SetBuzzer(Buzzer buzzer) { Current() = std::move(buzzer); }

bool Available() {
  const Buzzer& b = Current();
  return b.pulse && (!b.available || b.available());
}

void Tick() {
  if (Available()) Current().pulse(kTickMs);
}

}  // namespace arrowsong::Haptics
