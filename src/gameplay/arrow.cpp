#include "gameplay/arrow.hpp"

#include "gameplay/song_clock.hpp"

namespace arrowsong {

void Arrow::Update() {
  if (frozen) return;
  FollowSongClock();
  RemoveWhenBelow();
}

float Arrow::PlacedY() const {
  if (!clock) return transform().position().y;
  return static_cast<float>((chartTime - clock->drawTime()) * fallSpeed);
}

void Arrow::FollowSongClock() {
  Vec3 p = transform().position();
  p.y = receptorY + PlacedY();
  transform().SetPosition(p);
}

void Arrow::RemoveWhenBelow() {
  if (!removeBelow) return;
  if (transform().position().y - removeBelow->transform.position().y <= 0)
    GameObject::Destroy(gameObject());
}

void Arrow::Freeze() {
  frozen = true;
  StartRoutine(waitthenKill());
}

// A frozen hold goes when its hold has run out on the song clock (a pause holds it).
Routine Arrow::waitthenKill() {
  co_await Wait::Until([this] { return !clock || clock->songTime() >= holdEnd(); });
  GameObject::Destroy(gameObject());
}

}  // namespace arrowsong
