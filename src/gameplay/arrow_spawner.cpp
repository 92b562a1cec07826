#include "gameplay/arrow_spawner.hpp"

#include <algorithm>
#include <stdexcept>

#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "content/replay.hpp"
#include "content/song_reader.hpp"
#include "gameplay/falling_note.hpp"
#include "gameplay/game_manager.hpp"
#include "gameplay/judgement.hpp"
#include "gameplay/lane_receptor.hpp"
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
// A chart's lane is a number; only 0, 1, 2 and 3 exactly name a lane (4, -1 or 0.5 make nothing).
int LaneOf(float chartLane) {
  for (int lane = 0; lane < ArrowSpawner::kLanes; ++lane)
    if (chartLane == static_cast<float>(lane)) return lane;
  return -1;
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
  if (const GameManager* gm = GetComponent<GameManager>()) {
    diff = gm->choice.diff;
    halveEasy = !gm->choice.playerSong();
  }
  Debug::Log("Diff : " + std::to_string(diff));
}

GameManager& ArrowSpawner::Owner() const {
  GameManager* gm = GetComponent<GameManager>();
  if (!gm) throw std::logic_error("no gameplay controller to schedule the chart of");
  return *gm;
}

void ArrowSpawner::MeasureLanes() {
  GameManager& gm = Owner();
  // The spawn row is where a note is one lead time before its receptor: the distance between the
  // two rows, as laid out on this screen, sets the speed.
  for (int lane = 0; lane < kLanes; ++lane) {
    LaneReceptor* r = gm.Receptor(lane);
    const GameObject* spawn = noteTemplates[lane].get();
    const float rows = r && spawn ? spawn->transform.position().y - r->transform().position().y
                                  : FallingNote::kFallSpeed * kNoteLeadSeconds;
    laneSpeed_.at(lane) = rows / kNoteLeadSeconds * gm.scrollSpeed();
  }
}

void ArrowSpawner::ScheduleChart() {
  GameManager& gm = Owner();
  dur = kNoteLeadSeconds / gm.scrollSpeed();
  dur2 = kCueLeadSeconds;
  if (!gm.songReader || !gm.songReader->actualSong)
    throw std::logic_error("no chart has been read to schedule");
  MeasureLanes();
  const Song& song = *gm.songReader->actualSong;
  laneMap_ = LaneMap(gm.choice.options.mods);
  const double from = gm.flow().sectionStart(), until = gm.flow().sectionEnd();
  std::vector<Entry> entries;
  int players = 0;
  for (const ChartSection& section : ChartSections(song)) {
    const bool player = IsPlayerSection(section);
    for (const auto& e : SectionEntries(section)) {
      const float t = e.at(0), hold = e.at(2);
      // Every player entry has its place in the chart's order, made or not.
      const int index = player ? players++ : -1;
      // Outside the section: never made, never counted, never missed.
      if (t * 0.001 < from - kWindowEpsilon || t * 0.001 >= until - kWindowEpsilon) continue;
      if (player) gm.scorer().totalArrows += 1;
      const double due = t * 0.001 - (player ? dur : dur2);
      int lane = LaneOf(e.at(1));
      // The mods move the player's lanes; the opponent sings the chart's own.
      if (player && lane >= 0) lane = laneMap_.at(static_cast<size_t>(lane));
      entries.push_back({due, t, lane, hold, player, index});
    }
  }
  made_.assign(static_cast<size_t>(players), false);
  // Chart order breaks ties, as the routines of one frame used to fall due in it.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.dueAt < b.dueAt; });
  pending_.insert(pending_.end(), entries.begin(), entries.end());
}

void ArrowSpawner::Rewind() {
  next_ = 0;
  if (GameObject* parent = arrowsParent.get())
    for (Transform* t : parent->transform.children())
      if (auto* note = t->gameObject()->GetComponent<FallingNote>()) {
        // Judged, so no receptor takes it or reports it missed before it goes at the frame's end.
        note->judged = true;
        GameObject::Destroy(note->gameObject());
      }
}

void ArrowSpawner::Update() {
  GameManager* gm = GetComponent<GameManager>();
  if (!gm || !gm->flow().started || next_ >= pending_.size()) return;
  const double now = gm->clock().songTime();
  while (next_ < pending_.size() && pending_[next_].dueAt <= now) {
    const Entry e = pending_[next_++];
    // Each entry is its own step: one that fails (no opponent, say) leaves the others be.
    try {
      if (e.note)
        MakeNote(e);
      else
        PlayCue(e);
    } catch (const std::exception& error) {
      Engine::ReportError(this, "entry", error.what());
    }
  }
}

void ArrowSpawner::MakeNote(const Entry& e) {
  if (const Replay* watched = Owner().choice.options.watch.get()) {
    // A watched play has the notes its play had.
    if (!watched->notesPlayed.at(static_cast<size_t>(e.index))) return;
  } else if (diff == kEasy && halveEasy && Random::RangeInclusive(1, 2) == 1) {
    return;
  }
  if (e.lane < 0) return;
  made_.at(static_cast<size_t>(e.index)) = true;
  FallingNote* made = Instantiate(noteTemplates[e.lane], e.holdMs);
  GameManager& gm = Owner();
  made->lane = e.lane;
  made->chartTime = e.timeMs * 0.001;
  made->fallSpeed = laneSpeed_.at(e.lane);
  made->clock = Ref<const SongClock>(&gm.clock());
  made->removeBelow = gm.arrowsLastPos;
  LaneReceptor* receptor = gm.Receptor(e.lane);
  made->receptorY = receptor ? receptor->transform().position().y : 0;
  // Placed at once: an entry due before the song began enters part-way down the lane.
  made->FollowSongClock();
  if (receptor) receptor->AddNote(*made);
}

void ArrowSpawner::PlayCue(const Entry& e) {
  GameManager& gm = Owner();
  if (!gm.player2) throw std::logic_error("no opponent to sing");
  if (e.lane < 0) return;
  gm.player2->Sing(e.lane);
  ++cuesPlayed;
}

FallingNote* ArrowSpawner::Instantiate(const Ref<GameObject>& laneTemplate, float d) {
  GameObject& tmpl = Required(laneTemplate, "note template");
  GameObject* clone = GameObject::Instantiate(tmpl);
  auto* arrow = clone->AddComponent<FallingNote>();
  arrow->holdDuration = d * 0.001f;
  clone->transform.SetPosition(tmpl.transform.position());
  if (arrowsParent) clone->transform.SetParent(&arrowsParent->transform, true);
  clone->SetActive(true);
  if (d > 0 && clone->transform.childCount() > 0) {
    GameObject* trail = clone->transform.GetChild(0)->gameObject();
    if (auto* t = trail->GetComponent<TrailRenderer>()) t->time = d * 0.001f;
    trail->SetActive(true);
  }
  ++notesCreated;
  return arrow;
}

// ---- layout ----

void ArrowSpawner::PlaceOver(const Ref<GameObject>& laneObject, const Ref<GameObject>& uiPoint) {
  GameObject& lane = Required(laneObject, "lane object");
  GameObject& ui = Required(uiPoint, "UI arrow");
  if (!cam) throw std::logic_error("no camera to lay the lanes out with");
  const Vec3 p = ui.transform.position();
  const Vec3 q = cam->ScreenToWorldPoint(p);
  lane.transform.SetPosition({q.x, q.y, lane.transform.position().z});
  ScaleToPlayfield(lane);
}

// Sized to the portrait playfield, not the whole screen: on a wide screen the lanes would
// otherwise grow past their spacing.
void ArrowSpawner::ScaleToPlayfield(GameObject& laneObject) {
  const float s = PlayfieldWorldWidth() / kLayoutReferenceWidth;
  laneObject.transform.localScale = {s, s, s};
}

void ArrowSpawner::PlaceSpawnRow() {
  SongScreens* ui = Owner().uiManager.get();
  if (!ui) throw std::logic_error("no UI manager to lay the lanes out under");
  for (int lane = 0; lane < kLanes; ++lane) PlaceOver(noteTemplates[lane], ui->spawnPoints[lane]);
}

void ArrowSpawner::PlaceReceptorRow() {
  SongScreens* ui = Owner().uiManager.get();
  if (!ui) throw std::logic_error("no UI manager to lay the lanes out under");
  for (int lane = 0; lane < kLanes; ++lane)
    PlaceOver(receptorObjects[lane], ui->receptorPoints[lane]);
}

void ArrowSpawner::CalculateDistance() {
  Camera* c = Camera::main();
  if (!c) throw std::logic_error("no main camera");
  const Vec3 d = Required(noteTemplates[3], "right note template").transform.position() -
                 c->transform().position();
  const Vec3 f = c->forward();
  distance = d.x * f.x + d.y * f.y + d.z * f.z;
}

}  // namespace arrowsong
