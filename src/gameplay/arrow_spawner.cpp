/*
 * Turns the chart that was read into a queue sorted by due time and works through it on the song
 * clock, making notes from the player's sections and singing cues from the others. SpawnArrows2
 * fills the queue and Update takes entries off it once the game has started. Each new note gets
 * its lane, time, speed and receptor height and is then handed to its receptor. The layout methods
 * put the lane objects where the UI arrows are; they must run before SpawnArrows2, which derives
 * the fall speeds from those positions.
 */
#include "gameplay/arrow_spawner.hpp"

#include <algorithm>
#include <stdexcept>

#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "content/song_reader.hpp"
#include "gameplay/arrow.hpp"
#include "gameplay/arrow_top_fixed.hpp"
#include "gameplay/game_manager.hpp"
#include "gameplay/player2.hpp"
#include "gameplay/screen_size.hpp"
#include "gameplay/song_screens.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/ui.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {

namespace {

GameManager& Manager() {
  GameManager* gm = GameManager::instance.get();
  if (!gm) throw std::logic_error("no gameplay controller to schedule the chart of");
  return *gm;
}

GameObject& Required(const Ref<GameObject>& ref, const char* what) {
  if (!ref) throw std::logic_error(std::string("the scene has no ") + what);
  return *ref;
}

}  // namespace

// Width in world units of the reference layout when fitted whole into the screen. With a 1000 x
// 2000 reference on a 2000 x 1000 screen, fit is min(2, 0.5) = 0.5, so the playfield is 500 pixels
// wide; at an orthographic size of 5 a pixel is 0.01 units, giving 5.
float PlayfieldWorldWidth() {
  Camera* c = Camera::main();
  // An empty screen is turned away here because its height is a divisor below.
  if (!c || Screen::width <= 0 || Screen::height <= 0) return ScreenSize::GetScreenToWorldWidth();
  const Vec2 ref = Canvas::referenceResolution;
  const float fit = std::min(Screen::width / ref.x, Screen::height / ref.y);
  // orthographicSize is half the visible height, hence the 2.
  const float worldPerPixel = 2 * c->orthographicSize / Screen::height;
  return ref.x * fit * worldPerPixel;
}

void ArrowSpawner::Start() {
  cam = Ref<Camera>(Camera::main());
  diff = Prefs::GetInt(keys::kDiff);
  // Thinning on Easy applies only when no player song is chosen.
  halveEasy = !ChosenPlayerSong();
  Debug::Log("Diff : " + std::to_string(diff));
}

void ArrowSpawner::MeasureLanes() {
  GameManager& gm = Manager();
  const Ref<GameObject>* spawnRow[4] = {&arrowLeft, &arrowDown, &arrowTop, &arrowRight};
  // The spawn row is where a note is one lead time before its receptor: the distance between the
  // two rows, as laid out on this screen, sets the speed.
  for (int lane = 0; lane < 4; ++lane) {
    ArrowTopFixed* r = gm.Receptor(lane);
    const GameObject* spawn = spawnRow[lane]->get();
    // Without both rows the fallback distance makes the speed below come out as kFallSpeed times
    // the scroll speed.
    const float rows = r && spawn ? spawn->transform.position().y - r->transform().position().y
                                  : Arrow::kFallSpeed * kNoteLeadSeconds;
    // Doubling the scroll speed doubles the fall speed while SpawnArrows2 halves the lead time, so
    // a note still starts at the spawn row.
    laneSpeed_.at(lane) = rows / kNoteLeadSeconds * gm.scrollSpeed();
  }
}

void ArrowSpawner::SpawnArrows2() {
  GameManager& gm = Manager();
  dur = kNoteLeadSeconds / gm.scrollSpeed();
  dur2 = kCueLeadSeconds;
  if (!gm.songReader || !gm.songReader->actualSong)
    throw std::logic_error("no chart has been read to schedule");
  MeasureLanes();
  const Song& song = *gm.songReader->actualSong;
  std::vector<Entry> entries;
  for (const Note& section : ChartSections(song)) {
    const bool player = IsPlayerSection(section);
    for (const auto& e : SectionEntries(section)) {
      const float t = e.at(0), lane = e.at(1), hold = e.at(2);
      if (player) gm.totalArrows += 1;
      // Chart times are in milliseconds. A player entry at 3000 with a lead of 2 s falls due at 1
      // s; an early entry can fall due below 0 and is taken as soon as the clock allows. Cues use
      // their own lead, which the scroll speed does not change.
      const double due = t * 0.001 - (player ? dur : dur2);
      entries.push_back({due, t, lane, hold, player});
    }
  }
  // Chart order breaks ties, as the routines of one frame used to fall due in it.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.dueAt < b.dueAt; });
  pending_.insert(pending_.end(), entries.begin(), entries.end());
}

void ArrowSpawner::Update() {
  GameManager* gm = GameManager::instance.get();
  if (!gm || !gm->gameStarted || next_ >= pending_.size()) return;
  const double now = gm->songTime();
  // The loop stops at the first entry not yet due, which is why the queue must be sorted. After a
  // long frame it takes all the overdue entries at once.
  while (next_ < pending_.size() && pending_[next_].dueAt <= now) {
    // The index moves on before the entry runs, so one that throws is not tried again.
    const Entry e = pending_[next_++];
    // Each entry is its own step: one that fails (no opponent, say) leaves the others be.
    try {
      if (e.note)
        waitThenSpawnAnArrow(e);
      else
        waitThenPlaySingerAnimation(e);
    } catch (const std::exception& error) {
      Engine::ReportError(this, "entry", error.what());
    }
  }
}

void ArrowSpawner::waitThenSpawnAnArrow(const Entry& e) {
  // On Easy each player entry has an even chance of being dropped, decided when it falls due and
  // not when the chart is scheduled.
  if (diff == kEasy && halveEasy && Random::RangeInclusive(1, 2) == 1) return;
  Arrow* made = nullptr;
  int lane = -1;
  // Lanes are compared exactly: 4, -1 or 0.5 make nothing.
  if (e.arrowId == 0) {
    made = SpawnArrowLeft(e.holdDuration), lane = 0;
  } else if (e.arrowId == 1) {
    made = SpawnArrowDown(e.holdDuration), lane = 1;
  } else if (e.arrowId == 2) {
    made = SpawnArrowUp(e.holdDuration), lane = 2;
  } else if (e.arrowId == 3) {
    made = SpawnArrowRight(e.holdDuration), lane = 3;
  }
  if (!made) return;
  GameManager& gm = Manager();
  made->lane = lane;
  // Milliseconds to seconds on the song clock: 1500 becomes 1.5.
  made->chartTime = e.afterDuration * 0.001;
  made->fallSpeed = laneSpeed_.at(lane);
  ArrowTopFixed* receptor = gm.Receptor(lane);
  // Set before MoveUp, which places the note from receptorY, chartTime and fallSpeed.
  made->receptorY = receptor ? receptor->transform().position().y : 0;
  // Placed at once: an entry due before the song began enters part-way down the lane.
  made->MoveUp();
  // Handed over last, when the lane and time are already filled in.
  if (receptor) receptor->AddNote(*made);
}

void ArrowSpawner::waitThenPlaySingerAnimation(const Entry& e) {
  GameManager* gm = GameManager::instance.get();
  // Update catches this and reports it, so a scene without an opponent still gets its notes.
  if (!gm || !gm->player2) throw std::logic_error("no opponent to sing");
  Player2& p2 = *gm->player2;
  if (e.arrowId == 0) {
    p2.SingLeft(e.holdDuration);
  } else if (e.arrowId == 1) {
    p2.SingDown(e.holdDuration);
  } else if (e.arrowId == 2) {
    p2.SingUp(e.holdDuration);
  } else if (e.arrowId == 3) {
    p2.SingRight(e.holdDuration);
  } else {
    // Leaves before the count, so cuesPlayed holds only cues that matched a lane.
    return;
  }
  ++cuesPlayed;
}

Arrow* ArrowSpawner::SpawnArrowLeft(float d) { return SpawnArrow(arrowLeft, d); }
Arrow* ArrowSpawner::SpawnArrowDown(float d) { return SpawnArrow(arrowDown, d); }
Arrow* ArrowSpawner::SpawnArrowUp(float d) { return SpawnArrow(arrowTop, d); }
Arrow* ArrowSpawner::SpawnArrowRight(float d) { return SpawnArrow(arrowRight, d); }

Arrow* ArrowSpawner::SpawnArrow(const Ref<GameObject>& laneTemplate, float d) {
  // The lane object serves both as the template and as the starting position of its notes.
  GameObject& tmpl = Required(laneTemplate, "note template");
  GameObject* clone = GameObject::Instantiate(tmpl);
  auto* arrow = clone->AddComponent<Arrow>();
  arrow->holdDuration = d * 0.001f;
  clone->transform.SetPosition(tmpl.transform.position());
  if (arrowsParent) clone->transform.SetParent(&arrowsParent->transform, true);
  clone->SetActive(true);
  // Only a hold note with a child gets a trail: the first child is switched on and its trail lasts
  // as long as the hold, so 800 ms gives 0.8 s.
  if (d > 0 && clone->transform.childCount() > 0) {
    GameObject* trail = clone->transform.GetChild(0)->gameObject();
    if (auto* t = trail->GetComponent<TrailRenderer>()) t->time = d * 0.001f;
    trail->SetActive(true);
  }
  ++notesCreated;
  return arrow;
}

// ---- layout ----

void ArrowSpawner::PlaceOver(const Ref<GameObject>& laneObject, const Ref<GameObject>& uiArrow) {
  GameObject& lane = Required(laneObject, "lane object");
  GameObject& ui = Required(uiArrow, "UI arrow");
  // cam is filled in by Start, so the layout cannot run before it.
  if (!cam) throw std::logic_error("no camera to lay the lanes out with");
  const Vec3 p = ui.transform.position();
  const Vec3 q = cam->ScreenToWorldPoint(p);
  // Only x and y follow the UI arrow; the lane object keeps its own depth.
  lane.transform.SetPosition({q.x, q.y, lane.transform.position().z});
  GetNewScale(lane, ui);
}

// Sized to the portrait playfield, not the whole screen: on a wide screen the lanes would
// otherwise grow past their spacing.
void ArrowSpawner::GetNewScale(GameObject& trs_sprite, GameObject& trs_ui) {
  (void)trs_ui;
  // A playfield half the reference width gives 0.5 on all three axes, so the sprite keeps its
  // proportions.
  const float s = PlayfieldWorldWidth() / kLayoutReferenceWidth;
  trs_sprite.transform.localScale = {s, s, s};
}

// Places the note templates, whose heights MeasureLanes later reads as the spawn row.
void ArrowSpawner::SetupSpritePositionBasedOnUi_bottom() {
  SongScreens* ui = Manager().uiManager.get();
  if (!ui) throw std::logic_error("no UI manager to lay the lanes out under");
  PlaceOver(arrowLeft, ui->arrowLeft_ui);
  PlaceOver(arrowDown, ui->arrowDown_ui);
  PlaceOver(arrowTop, ui->arrowTop_ui);
  PlaceOver(arrowRight, ui->arrowRight_ui);
}

// Does the same for the second set of lane objects, matched to the UI arrows ending in _t.
void ArrowSpawner::SetupSpritePositionBasedOnUi_Top() {
  SongScreens* ui = Manager().uiManager.get();
  if (!ui) throw std::logic_error("no UI manager to lay the lanes out under");
  PlaceOver(arrowRight_t, ui->arrowRight_ui_t);
  PlaceOver(arrowDown_t, ui->arrowDown_ui_t);
  PlaceOver(arrowTop_t, ui->arrowTop_ui_t);
  PlaceOver(arrowLeft_t, ui->arrowLeft_ui_t);
}

void ArrowSpawner::CalculateDistance() {
  Camera* c = Camera::main();
  if (!c) throw std::logic_error("no main camera");
  const Vec3 d =
      Required(arrowRight, "right note template").transform.position() - c->transform().position();
  const Vec3 f = c->forward();
  // The dot product keeps only the part of the offset along the camera's view: an offset of (3, 4,
  // 10) with forward (0, 0, 1) gives 10, however far the note is to the side.
  distance = d.x * f.x + d.y * f.y + d.z * f.z;
}

}  // namespace arrowsong
