#include "gameplay/arrow.hpp"

#include "gameplay/game_manager.hpp"

namespace arrowsong {

void Arrow::Update() {
  if (frozen) return;
  MoveUp();
  CheckPos();
}

float Arrow::PlacedY() const {
  GameManager* gm = GameManager::instance.get();
  if (!gm) return transform().position().y;
  return static_cast<float>((chartTime - gm->drawTime()) * fallSpeed);
}

void Arrow::MoveUp() {
  Vec3 p = transform().position();
  p.y = receptorY + PlacedY();
  transform().SetPosition(p);
}

void Arrow::CheckPos() {
  GameManager* gm = GameManager::instance.get();
  if (!gm || !gm->arrowsLastPos) return;
  if (transform().position().y - gm->arrowsLastPos->transform.position().y <= 0)
    GameObject::Destroy(gameObject());
}

void Arrow::Freeze() {
  frozen = true;
  StartRoutine(waitthenKill());
}

// A frozen hold goes when its hold has run out on the song clock (a pause holds it).
Routine Arrow::waitthenKill() {
  co_await Wait::Until([this] {
    GameManager* gm = GameManager::instance.get();
    return !gm || gm->songTime() >= holdEnd();
  });
  GameObject::Destroy(gameObject());
}

}  // namespace arrowsong
