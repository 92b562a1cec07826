#include "gameplay/arrow.hpp"

#include "gameplay/arrow_top_fixed.hpp"
#include "gameplay/game_manager.hpp"
#include "platform/core/time.hpp"

namespace arrowsong {

void Arrow::FixedUpdate() {
  if (frozen) return;
  if (stepFrame_ != Time::frameCount) {
    stepFrame_ = Time::frameCount;
    stepInFrame_ = 0;
  } else {
    ++stepInFrame_;
  }
  MoveUp();
  TrackCrossing();
  CheckPos();
}

// A physics step's length in real time: steps only run while the game-time scale is above 0.
static float RealStep() {
  return Time::timeScale > 0 ? Time::fixedDeltaTime / Time::timeScale : 0.0f;
}

void Arrow::MoveUp() {
  Vec3 p = transform().position();
  p.y += -kFallSpeed * RealStep();
  transform().SetPosition(p);
}

void Arrow::MoveDown() {
  Vec3 p = transform().position();
  p.y += kFallSpeed * RealStep();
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
  if (!timed_ && predictedCrossing_ >= 0) ReportTiming(predictedCrossing_);
  StartRoutine(waitthenKill());
}

Routine Arrow::waitthenKill() {
  co_await Wait::Seconds(holdDuration);
  GameObject::Destroy(gameObject());
}

// The real time at the end of the physics step just run. Steps of one frame cover the real time
// since the previous frame, one fixed step each.
double Arrow::StepEndTime() const {
  return Time::realtimeSinceStartup - Time::unscaledDeltaTime + (stepInFrame_ + 1) * RealStep();
}

void Arrow::NoteEntered(float receptorY) {
  if (timed_ || chartRealTime < 0) return;
  // Where continuous motion would take the centre across the receptor's centre.
  predictedCrossing_ = StepEndTime() + (transform().position().y - receptorY) / kFallSpeed;
}

void Arrow::TrackCrossing() {
  if (timed_ || chartRealTime < 0 || lane < 0) return;
  GameManager* gm = GameManager::instance.get();
  ArrowTopFixed* receptor = gm ? gm->Receptor(lane) : nullptr;
  if (!receptor) return;
  const float receptorY = receptor->transform().position().y;
  const float y = transform().position().y;
  if (y > receptorY) return;
  ReportTiming(StepEndTime() - (receptorY - y) / kFallSpeed);
}

void Arrow::ReportTiming(double crossingRealTime) {
  timed_ = true;
  if (GameManager* gm = GameManager::instance.get()) gm->RecordNoteTiming(*this, crossingRealTime);
}

// A note struck, frozen or removed before its centre reached the receptor is timed by where its
// motion was taking it when it entered.
void Arrow::OnDisable() {
  if (!timed_ && predictedCrossing_ >= 0) ReportTiming(predictedCrossing_);
}

void Arrow::OnDestroy() {
  if (!timed_ && predictedCrossing_ >= 0) ReportTiming(predictedCrossing_);
}

}  // namespace arrowsong
