// The note schedule: lead time, lanes that make nothing, thinning on easy, the song clock.

#include <gtest/gtest.h>

#include "gameplay/falling_note.hpp"
#include "gameplay/player2.hpp"
#include "gameplay_fixture.hpp"
#include "platform/core/sprite.hpp"

namespace arrowsong::testing {
namespace {

class ArrowSpawnerTest : public GameplayTest {
 protected:
  std::vector<FallingNote*> Notes() const {
    std::vector<FallingNote*> out;
    for (Transform* t : h->Find("Notes")->transform.children())
      if (auto* a = t->gameObject()->GetComponent<FallingNote>()) out.push_back(a);
    return out;
  }
  float SpawnY() const { return spawner().noteTemplates[0]->transform.position().y; }
};

TEST_F(ArrowSpawnerTest, RulesChartTimingLanesAndHolds) {
  OpenFree(kFreeRules);
  RunToStart();
  // Every player entry is counted when scheduled, lane 4 included.
  EXPECT_EQ(gm()->scorer().totalArrows, 7);
  h->Frames(2);
  // 1000 ms is due 0.96 s before the start: created at once. The opponent sings its 0 ms cue.
  EXPECT_EQ(spawner().notesCreated, 1);
  EXPECT_EQ(gm()->player2->animC->lastPlayed(), "DOWN");
  EXPECT_EQ(spawner().cuesPlayed, 1);

  // Two entries at 4000 ms in lane 2 appear together at the same spot, 2.04 s in.
  RunToSongTime(2.03);
  EXPECT_EQ(spawner().notesCreated, 1);
  RunToSongTime(2.04 + 1.0 / 60);
  ASSERT_EQ(spawner().notesCreated, 3);
  auto notes = Notes();
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[1]->transform().position(), notes[2]->transform().position());
  EXPECT_FALSE(
      notes[1]->transform().GetChild(0)->gameObject()->activeSelf());  // a tap has no trail

  // The 1500 ms hold gets its length in seconds and a trail of that length.
  RunToSongTime(3.04 + 1.0 / 60);
  notes = Notes();
  FallingNote* hold = notes.back();
  EXPECT_FLOAT_EQ(hold->holdDuration, 1.5f);
  GameObject* trail = hold->transform().GetChild(0)->gameObject();
  EXPECT_TRUE(trail->activeSelf());
  EXPECT_FLOAT_EQ(trail->GetComponent<TrailRenderer>()->time, 1.5f);

  // Lane 4 entries create nothing and sing nothing; all six notes of lanes 0-3 arrive.
  RunToSongTime(6.5);
  EXPECT_EQ(spawner().notesCreated, 6);
  EXPECT_EQ(spawner().cuesPlayed, 1);
  EXPECT_EQ(gm()->scorer().totalArrows, 7);
}

TEST_F(ArrowSpawnerTest, EasyDropsAboutHalfTheNotesButCountsThemAll) {
  auto createdWith = [&](uint64_t seed) {
    Choice easy;
    easy.diff = 1;
    Open(easy, seed);
    RunToStart();
    EXPECT_EQ(gm()->scorer().totalArrows, 40);
    h->Seconds(12.0);
    EXPECT_EQ(gm()->scorer().totalArrows, 40);
    return spawner().notesCreated;
  };
  const int a = createdWith(7);
  EXPECT_GT(a, 8);
  EXPECT_LT(a, 32);
  EXPECT_EQ(createdWith(7), a);  // the seeded random source decides, nothing else

  Choice normal;
  normal.diff = 0;
  Open(normal);
  RunToStart();
  RunToSongTime(8.0);
  EXPECT_EQ(spawner().notesCreated, 8);  // no thinning off easy
}

TEST_F(ArrowSpawnerTest, APauseHoldsTheScheduleWithTheMusic) {
  OpenFree(kFreeRules);
  RunToStart();
  RunToSongTime(1.0);
  const int made = spawner().notesCreated;
  const double at = SongTime();
  gm()->flow().Pause();
  // 4000 ms (twice), 5000 ms and 6000 ms would fall due at 2.04, 3.04 and 4.04 s.
  h->Seconds(5);
  EXPECT_EQ(spawner().notesCreated, made);
  EXPECT_DOUBLE_EQ(SongTime(), at);
  gm()->flow().Resume();
  RunToSongTime(2.04 + 1.0 / 60);
  EXPECT_EQ(spawner().notesCreated, made + 2);
  // Made at the spawn row as their time came, and drawn where the clock puts them since.
  for (FallingNote* n : Notes()) {
    if (n->chartTime == 4.0) {
      EXPECT_NEAR(n->transform().position().y - n->receptorY,
                  (4.0 - SongTime()) * spawner().fallSpeed(2), 0.05);
    }
  }
}

}  // namespace
}  // namespace arrowsong::testing
