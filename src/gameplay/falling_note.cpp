#include "gameplay/falling_note.hpp"

#include "gameplay/song_clock.hpp"

namespace arrowsong {

void FallingNote::Update() {
  if (frozen) return;
  FollowSongClock();
  RemoveWhenBelow();
}

float FallingNote::PlacedY() const {
  if (!clock) return transform().position().y;
  return static_cast<float>((chartTime - clock->drawTime()) * fallSpeed);
}

void FallingNote::FollowSongClock() {
  Vec3 p = transform().position();
  p.y = receptorY + PlacedY();
  transform().SetPosition(p);
}

void FallingNote::RemoveWhenBelow() {
  // An unjudged note stays until its window has closed, below the screen or not: it can still be
  // struck late, and a note that goes unstruck is counted as missed.
  if (!removeBelow || !judged) return;
  if (transform().position().y - removeBelow->transform.position().y <= 0)
    GameObject::Destroy(gameObject());
}

void FallingNote::Freeze() {
  frozen = true;
  StartRoutine(waitthenKill());
}

// A frozen hold goes when its hold has run out on the song clock (a pause holds it).
Routine FallingNote::waitthenKill() {
  co_await Wait::Until([this] { return !clock || clock->songTime() >= holdEnd(); });
  GameObject::Destroy(gameObject());
}

}  // namespace arrowsong
