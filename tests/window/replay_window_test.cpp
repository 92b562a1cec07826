// A replay of a play through the window's own input: key events as SDL delivers and stamps them,
// each press recorded once, and the play judged again to the same counts and score.

#include <gtest/gtest.h>

#include <memory>

#include "../support/harnesses.hpp"
#include "../support/sdl_events.hpp"
#include "app/harness.hpp"
#include "content/progress_store.hpp"
#include "content/replay.hpp"
#include "content/song_reader.hpp"
#include "gameplay/game_manager.hpp"
#include "gameplay/replay_judge.hpp"
#include "platform/media/sdl_backend.hpp"

namespace arrowsong {
namespace {

TEST(ReplayWindowTest, KeysThroughSdlAreRecordedOnceEachAndJudgedAgainAlike) {
  ResetSharedState();
  HarnessOptions o = OffscreenOptions(true);
  o.assets = ARROWSONG_SOURCE_DIR "/tests/fixtures/assets";
  o.prefs = {{keys::kGameMode, modes::kFreePlay}, {keys::kFreePlaySong, "0"}, {keys::kWeek, "0"}};
  auto h = std::make_unique<Harness>(std::move(o));
  h->engine().LoadSceneNow("Prototype_Protrait");
  const auto gm = [] { return GameManager::instance.get(); };
  const SDL_Keycode lanes[] = {SDLK_LEFT, SDLK_DOWN, SDLK_UP, SDLK_RIGHT};
  int downs = 0;
  // A lane goes down every few frames, each in turn, from before the song starts to its end. The
  // frames run on the virtual clock while SDL stamps in real time, so these presses mostly find
  // no note: each is a miss, as judged and as judged again.
  for (int frame = 0; frame < 60 * 90 && !(gm() && gm()->flow().stopped); ++frame) {
    if (frame % 7 == 0) {
      testing::PushKey(lanes[(frame / 7) % 4], true);
      ++downs;
    }
    if (frame % 7 == 3) testing::PushKey(lanes[(frame / 7) % 4], false);
    h->Frames(1);
  }
  ASSERT_TRUE(gm() && gm()->flow().stopped);
  const auto replay = gm()->lastReplay();
  ASSERT_TRUE(replay);
  int presses = 0;
  for (const ReplayEvent& e : replay->events) presses += e.kind == ReplayEvent::Kind::Press;
  // Every key down is a press, those before the song started too (the last ones may have come
  // in the frame the song ended).
  EXPECT_GE(presses, downs - 1);
  EXPECT_LE(presses, downs);
  EXPECT_FALSE(replay->events.front().clockRunning);
  EXPECT_GT(replay->tally.miss, 20);
  EXPECT_EQ(replay->tally, gm()->scorer().Tally());
  EXPECT_EQ(Rejudge(PlayedNotes(*gm()->songReader->actualSong, *replay), *replay), replay->tally);
  h.reset();
  ResetSharedState(false);
}

}  // namespace
}  // namespace arrowsong
