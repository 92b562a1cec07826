/*
 * Logs the maxDistance of audioS once per Update, or nothing while audioS is unset.
 */
#include "menus/hope.hpp"

#include <string>

#include "platform/core/log.hpp"

namespace arrowsong {

void hope::Update() {
  if (audioS) understandMaxDis();
}

void hope::understandMaxDis() {
  if (!audioS) return;
  Debug::Log(std::to_string(audioS->maxDistance));
}

}  // namespace arrowsong
