#include "gameplay/output_compliment.hpp"

namespace arrowsong {

void OutputCompliment::HideCompliment() {
  gameObject()->SetActive(false);
  if (!importal) GameObject::Destroy(gameObject());
}

void ComplimentPresentation::OnEnable() { StartRoutine(ShowThenHide()); }

Routine ComplimentPresentation::ShowThenHide() {
  co_await Wait::Seconds(displaySeconds);
  if (auto* popup = GetComponent<OutputCompliment>()) popup->HideCompliment();
}

}  // namespace arrowsong
