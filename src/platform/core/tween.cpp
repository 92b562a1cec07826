/*
 * Turns objects by interpolating their local euler angles in scaled game time. RotateTo stores the
 * start, end and timing in a component on the object, reusing one already there, and Update
 * advances it until it stops itself.
 */
#include "platform/core/tween.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/core/time.hpp"

namespace arrowsong {

float Evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::OutQuad: return t * (2 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
  }
  return t;
}

// fmod keeps the sign of the difference, so either end may need a correction: from 350 to 10 it
// gives -340, and adding 360 makes 20.
float ShortestTurn(float from, float to) {
  float d = std::fmod(to - from, 360.0f);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

void RotationTween::Update() {
  if (!running) return;
  elapsed += Time::deltaTime;
  const float k = duration > 0 ? Evaluate(ease, elapsed / duration) : 1;
  Vec3 e = from + (to - from) * k;
  if (elapsed >= duration) {
    // `to` can be whole turns away from the angles asked for (370 when turning from 350 to 10), so
    // the last step sets `target` itself.
    e = target;
    running = false;
  }
  transform().localEulerAngles = e;
}

RotationTween* Tween::RotateTo(GameObject* target, Vec3 eulerAngles, float duration, Ease ease) {
  if (!target) throw std::invalid_argument("Tween::RotateTo: no object to turn");
  RotationTween* t = target->GetComponent<RotationTween>();
  if (!t) t = target->AddComponent<RotationTween>();
  const Vec3 now = target->transform.localEulerAngles;
  t->from = now;
  // The end point is the start plus the shortest turn, so the interpolation never goes the long
  // way.
  t->to = {now.x + ShortestTurn(now.x, eulerAngles.x), now.y + ShortestTurn(now.y, eulerAngles.y),
           now.z + ShortestTurn(now.z, eulerAngles.z)};
  t->target = eulerAngles;
  t->duration = duration;
  t->elapsed = 0;
  t->ease = ease;
  t->running = true;
  if (duration <= 0) {
    target->transform.localEulerAngles = eulerAngles;
    t->running = false;
  }
  return t;
}

}  // namespace arrowsong
