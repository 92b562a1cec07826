/*
 * Keeps one lane's queue of falling notes and settles each as struck or missed. Notes join at the
 * back in time order; a press can look up its note with NoteAt and hand it to Strike, while
 * ClosePassedWindows reports unstruck ones to the scorer. The `judged` flag ties these together:
 * whichever path sets it first settles the note. A struck long note moves from the queue's care to
 * `hold_`, which Update watches until EndHold.
 */
#include "gameplay/lane_receptor.hpp"

#include <cmath>

#include "gameplay/falling_note.hpp"
#include "gameplay/judgement.hpp"
#include "gameplay/scorer.hpp"
#include "gameplay/song_clock.hpp"
#include "platform/core/sprite.hpp"

namespace arrowsong {

void LaneReceptor::AddNote(FallingNote& note) { notes_.emplace_back(&note); }

// Clears only the front, so a judged note behind an open one stays queued; that is why NoteAt
// checks `judged` again.
void LaneReceptor::DropGone() {
  while (!notes_.empty() && (!notes_.front() || notes_.front()->judged)) notes_.pop_front();
}

FallingNote* LaneReceptor::NoteAt(double songTime) {
  DropGone();
  for (const Ref<FallingNote>& ref : notes_) {
    FallingNote* note = ref.get();
    if (!note || note->judged) continue;
    const double error = songTime - note->chartTime;
    // Notes are in time order: once one is still ahead of the window, so are the rest.
    if (AheadOfWindow(error)) return nullptr;
    // A note at 10.0 s is returned for presses from 9.8 to 10.2; at 10.3 it is passed over for the
    // next, and stays queued to be counted as a miss.
    if (!PastWindow(error)) return note;
  }
  return nullptr;
}

FallingNote* LaneReceptor::NextNote() {
  DropGone();
  return notes_.empty() ? nullptr : notes_.front().get();
}

void LaneReceptor::Strike(FallingNote& note) {
  note.judged = true;
  obj = Ref<GameObject>(note.gameObject());
  needToHold = note.holdDuration > 0;
  if (!needToHold) {
    HideObject();
    return;
  }
  if (FallingNote* old = hold_.get()) GameObject::Destroy(old->gameObject());
  hold_ = Ref<FallingNote>(&note);
  holdDur = note.holdDuration;
  note.transform().SetPosition(transform().position());
  // Only the picture goes: Update still reads holdEnd() from this note, and EndHold destroys it.
  if (auto* sprite = note.GetComponent<SpriteRenderer>()) sprite->SetEnabled(false);
  note.Freeze();
}

void LaneReceptor::ClosePassedWindows(double songTime) {
  while (!notes_.empty()) {
    FallingNote* note = notes_.front().get();
    if (note && !note->judged) {
      if (!PastWindow(songTime - note->chartTime)) break;
      // Marked before the scorer is told, so the note can no longer be struck.
      note->judged = true;
      if (scorer) scorer->NoteMissed(*note);
    }
    notes_.pop_front();
  }
}

void LaneReceptor::Released(double songTime) { releasedAt_ = songTime; }

// Lets go of the notes without destroying or scoring them.
void LaneReceptor::Clear() {
  notes_.clear();
  hold_ = nullptr;
  needToHold = false;
  holdDur = 0;
  collided = false;
}

void LaneReceptor::Update() {
  if (!clock || !clock->running()) return;
  const double now = clock->songTime();
  FallingNote* next = NextNote();
  collided = next && std::abs(now - next->chartTime) <= kHitWindowHalfSeconds + kWindowEpsilon;
  if (!needToHold) return;
  FallingNote* hold = hold_.get();
  if (!hold) {
    // Gone some other way (its scene went, say): nothing to score.
    needToHold = false;
    holdDur = 0;
    return;
  }
  if (isUserHolding && now < hold->holdEnd()) return;
  // Still holding here means the end was reached; otherwise the release time decides, with the
  // grace allowed before the end.
  EndHold(isUserHolding || releasedAt_ >= hold->holdEnd() - kHoldReleaseGraceSeconds);
}

void LaneReceptor::EndHold(bool kept) {
  if (FallingNote* hold = hold_.get()) {
    if (scorer) scorer->HoldEnded(kept);
    GameObject::Destroy(hold->gameObject());
  }
  hold_ = nullptr;
  needToHold = false;
  holdDur = 0;
}

// A struck tap note is done with: it goes, so it costs nothing in the frames that follow.
void LaneReceptor::HideObject() {
  if (!needToHold && IsObjActive()) {
    obj->SetActive(false);
    GameObject::Destroy(obj.get());
  }
}

bool LaneReceptor::IsObjActive() const { return obj.get() != nullptr; }

void LaneReceptor::CheckIfNeedToHold() {
  if (!(needToHold && isUserHolding)) return;
  if (animC) animC->SetFloat("motionT", 0);
  StartRoutine(waitthenKill());
}

Routine LaneReceptor::waitthenKill() {
  co_await Wait::Until([this] { return !isUserHolding; });
  if (animC) animC->SetFloat("motionT", 1);
}

}  // namespace arrowsong
