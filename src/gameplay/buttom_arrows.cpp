/*
 * Trigger events keep a flag and the tagged note that entered last; a press acts only while the
 * flag is set, destroying that note and showing the confirmed animation for one second.
 */
#include "gameplay/buttom_arrows.hpp"

#include "platform/core/log.hpp"

namespace arrowsong {

void ButtomArrows::OnTriggerEnter(Collider& other) {
  if (other.gameObject()->tag != kNoteTag) return;
  collidedwithArrow = true;
  Debug::Log("collided");
  tempArrow = Ref<GameObject>(other.gameObject());
}

void ButtomArrows::OnTriggerExit(Collider& other) {
  if (other.gameObject()->tag == kNoteTag) collidedwithArrow = false;
}

void ButtomArrows::OnPointerDown() {
  if (!collidedwithArrow) return;
  if (animC) animC->SetBool("IsConfirmed", true);
  Debug::Log("pressed + collided");
  // The note may already be gone; the animation still runs.
  if (GameObject* note = tempArrow.get()) GameObject::Destroy(note);
  StartRoutine(waitThenResotreAnimtion());
}

Routine ButtomArrows::waitThenResotreAnimtion() {
  co_await Wait::Seconds(1.0);
  if (animC) animC->SetBool("IsConfirmed", false);
}

}  // namespace arrowsong
