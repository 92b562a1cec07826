// A long session holds only what the current scene needs: a song's decoded clips go when its
// scene unloads, and a song played again while its clips are held shares them.

#include <gtest/gtest.h>

#include "gameplay_fixture.hpp"

namespace arrowsong::testing {
namespace {

class ClipMemoryTest : public GameplayTest {};

TEST_F(ClipMemoryTest, ASongsClipsAreReleasedWhenItsSceneUnloads) {
  Choice c;
  c.week = 1;  // a vocal week: two clips
  Open(c);
  RunToStart();
  std::weak_ptr<const AudioClip> inst = gm()->instMusic->clip;
  std::weak_ptr<const AudioClip> voices = gm()->voices->clip;
  ASSERT_FALSE(inst.expired());
  ASSERT_FALSE(voices.expired());
  EXPECT_EQ(LoadClip(ClipAsset{"Songs/Holds/Inst"}), inst.lock()) << "held clips are shared";

  SceneManager::Register("Elsewhere", [](Scene& s) { s.CreateObject("nothing"); });
  SceneManager::LoadScene("Elsewhere");
  h->Frames(2);
  ASSERT_EQ(h->ActiveScene(), "Elsewhere");
  EXPECT_TRUE(inst.expired()) << "the instrumental outlived its scene";
  EXPECT_TRUE(voices.expired()) << "the vocal track outlived its scene";
}

}  // namespace
}  // namespace arrowsong::testing
