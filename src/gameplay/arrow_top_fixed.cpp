/*
 * Keeps one lane's hit state: an entering note is remembered and opens a timed window, and its
 * hold length decides whether a later call hides it or holds the animation until release.
 */
#include "gameplay/arrow_top_fixed.hpp"

#include <stdexcept>

#include "gameplay/arrow.hpp"
#include "platform/core/sprite.hpp"

namespace arrowsong {

void ArrowTopFixed::OnTriggerEnter(Collider& other) {
  GameObject* note = other.gameObject();
  obj = Ref<GameObject>(note);
  collided = true;
  other.SetEnabled(false);
  Arrow* arrow = note->GetComponent<Arrow>();
  if (!arrow) throw std::logic_error(note->Path() + " reached a receptor without being a note");
  arrow->NoteEntered(transform().position().y);
  // Every entering note decides, so a struck tap note after a hold note is hidden again.
  needToHold = arrow->holdDuration > 0;
  if (needToHold) {
    note->transform.SetPosition(transform().position());
    if (auto* sprite = note->GetComponent<SpriteRenderer>()) sprite->SetEnabled(false);
    arrow->Freeze();
  }
  StartRoutine(waitThenResetCollided());
}

Routine ArrowTopFixed::waitThenResetCollided() {
  co_await Wait::Seconds(kHitWindowSeconds);
  collided = false;
  holdDur = 0;
}

void ArrowTopFixed::HideObject() {
  // A hold note stays active here, as entry switched off only its sprite.
  if (!needToHold && IsObjActive()) obj->SetActive(false);
}

// Tests only the reference, so a note already set inactive still counts.
bool ArrowTopFixed::IsObjActive() const { return obj.get() != nullptr; }

void ArrowTopFixed::CheckIfNeedToHold() {
  if (!(needToHold && collided && isUserHolding)) return;
  if (animC) animC->SetFloat("motionT", 0);
  StartRoutine(waitthenKill());
}

Routine ArrowTopFixed::waitthenKill() {
  // Release alone ends this wait; the window closing or the hold length running out does not.
  co_await Wait::Until([this] { return !isUserHolding; });
  if (animC) animC->SetFloat("motionT", 1);
}

}  // namespace arrowsong
