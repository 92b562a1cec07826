#include "gameplay/output_compliment.hpp"

namespace arrowsong {

void OutputCompliment::HideCompliment() {
  gameObject()->SetActive(false);
  if (!importal) GameObject::Destroy(gameObject());
}

void ComplimentPresentation::OnEnable() {
  // One judgement on screen at a time: a new pop-up takes the place of one still showing.
  if (Transform* parent = transform().parent())
    for (Transform* t : parent->children())
      if (t != &transform() && t->gameObject()->activeSelf())
        if (auto* other = t->gameObject()->GetComponent<OutputCompliment>())
          other->HideCompliment();
  StartRoutine(ShowThenHide());
}

Routine ComplimentPresentation::ShowThenHide() {
  co_await Wait::Seconds(displaySeconds);
  if (auto* popup = GetComponent<OutputCompliment>()) popup->HideCompliment();
}

}  // namespace arrowsong
