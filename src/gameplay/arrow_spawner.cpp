#include "gameplay/arrow_spawner.hpp"

#include <stdexcept>

#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "content/song_reader.hpp"
#include "gameplay/arrow.hpp"
#include "gameplay/game_manager.hpp"
#include "gameplay/player2.hpp"
#include "gameplay/screen_size.hpp"
#include "gameplay/song_screens.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/time.hpp"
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

void ArrowSpawner::Start() {
  cam = Ref<Camera>(Camera::main());
  diff = Prefs::GetInt(keys::kDiff);
  halveEasy = !ChosenPlayerSong();
  Debug::Log("Diff : " + std::to_string(diff));
}

void ArrowSpawner::SpawnArrows2() {
  dur = kNoteLeadSeconds;
  dur2 = kCueLeadSeconds;
  GameManager& gm = Manager();
  if (!gm.songReader || !gm.songReader->actualSong)
    throw std::logic_error("no chart has been read to schedule");
  const Song& song = *gm.songReader->actualSong;
  for (const Note& section : ChartSections(song)) {
    const auto& entries = SectionEntries(section);
    if (IsPlayerSection(section) && !entries.empty())
      for (const auto& e : entries) StartRoutine(waitThenSpawnAnArrow(e.at(0), e.at(1), e.at(2)));
    if (!IsPlayerSection(section) && !entries.empty())
      for (const auto& e : entries)
        StartRoutine(waitThenPlaySingerAnimation(e.at(0), e.at(1), e.at(2)));
  }
}

Routine ArrowSpawner::waitThenSpawnAnArrow(float afterDuration, float arrowId, float holdDuration) {
  if (GameManager* gm = GameManager::instance.get()) gm->totalArrows += 1;
  co_await Wait::RealSeconds(afterDuration * 0.001 - dur);
  if (diff == kEasy && halveEasy && Random::RangeInclusive(1, 2) == 1) co_return;
  Arrow* made = nullptr;
  int lane = -1;
  // Lanes are compared exactly: 4, -1 or 0.5 make nothing.
  if (arrowId == 0) {
    made = SpawnArrowLeft(holdDuration), lane = 0;
  } else if (arrowId == 1) {
    made = SpawnArrowDown(holdDuration), lane = 1;
  } else if (arrowId == 2) {
    made = SpawnArrowUp(holdDuration), lane = 2;
  } else if (arrowId == 3) {
    made = SpawnArrowRight(holdDuration), lane = 3;
  }
  if (!made) co_return;
  made->lane = lane;
  if (GameManager* gm = GameManager::instance.get())
    made->chartRealTime = gm->songStartRealTime() + afterDuration * 0.001;
}

Routine ArrowSpawner::waitThenPlaySingerAnimation(float afterDuration, float arrowId,
                                                  float holdDuration) {
  (void)holdDuration;
  co_await Wait::RealSeconds(afterDuration * 0.001 - dur2);
  GameManager* gm = GameManager::instance.get();
  if (!gm || !gm->player2) throw std::logic_error("no opponent to sing");
  Player2& p2 = *gm->player2;
  if (arrowId == 0) {
    p2.SingLeft(holdDuration);
  } else if (arrowId == 1) {
    p2.SingDown(holdDuration);
  } else if (arrowId == 2) {
    p2.SingUp(holdDuration);
  } else if (arrowId == 3) {
    p2.SingRight(holdDuration);
  } else {
    co_return;
  }
  ++cuesPlayed;
}

Arrow* ArrowSpawner::SpawnArrowLeft(float d) { return SpawnArrow(arrowLeft, d); }
Arrow* ArrowSpawner::SpawnArrowDown(float d) { return SpawnArrow(arrowDown, d); }
Arrow* ArrowSpawner::SpawnArrowUp(float d) { return SpawnArrow(arrowTop, d); }
Arrow* ArrowSpawner::SpawnArrowRight(float d) { return SpawnArrow(arrowRight, d); }

Arrow* ArrowSpawner::SpawnArrow(const Ref<GameObject>& laneTemplate, float d) {
  GameObject& tmpl = Required(laneTemplate, "note template");
  GameObject* clone = GameObject::Instantiate(tmpl);
  auto* arrow = clone->AddComponent<Arrow>();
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

void ArrowSpawner::PlaceOver(const Ref<GameObject>& laneObject, const Ref<GameObject>& uiArrow) {
  GameObject& lane = Required(laneObject, "lane object");
  GameObject& ui = Required(uiArrow, "UI arrow");
  if (!cam) throw std::logic_error("no camera to lay the lanes out with");
  const Vec3 p = ui.transform.position();
  const Vec3 q = cam->ScreenToWorldPoint(p);
  lane.transform.SetPosition({q.x, q.y, lane.transform.position().z});
  GetNewScale(lane, ui);
}

void ArrowSpawner::GetNewScale(GameObject& trs_sprite, GameObject& trs_ui) {
  (void)trs_ui;
  const float s = ScreenSize::GetScreenToWorldWidth() / kLayoutReferenceWidth;
  trs_sprite.transform.localScale = {s, s, s};
}

void ArrowSpawner::SetupSpritePositionBasedOnUi_bottom() {
  SongScreens* ui = Manager().uiManager.get();
  if (!ui) throw std::logic_error("no UI manager to lay the lanes out under");
  PlaceOver(arrowLeft, ui->arrowLeft_ui);
  PlaceOver(arrowDown, ui->arrowDown_ui);
  PlaceOver(arrowTop, ui->arrowTop_ui);
  PlaceOver(arrowRight, ui->arrowRight_ui);
}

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
  distance = d.x * f.x + d.y * f.y + d.z * f.z;
}

}  // namespace arrowsong
