// The playfield layout: lanes placed under the UI arrows and scaled to the screen's world width.

#include <gtest/gtest.h>

#include "gameplay/screen_size.hpp"
#include "gameplay_fixture.hpp"
#include "platform/core/camera.hpp"
#include "screens/ui_manager.hpp"

namespace arrowsong::testing {
namespace {

// Checks the lane layout through the fixture's spawner: one test changes the camera's width and
// places both rows by hand, the other lets the song lay them out.
class LayoutTest : public GameplayTest {
 protected:
  // An orthographic size is half the view's height, so the width is 2 * size * aspect; at an
  // aspect of 0.5, a width of 20 needs a size of 20.
  void SetViewWidth(float worldWidth) {
    Camera::main()->orthographicSize = worldWidth / (2 * Camera::main()->aspect());
  }
  std::vector<GameObject*> LaneObjects() const {
    ArrowSpawner& s = spawner();
    return {s.noteTemplates[0].get(),   s.noteTemplates[1].get(),   s.noteTemplates[2].get(),
            s.noteTemplates[3].get(),   s.receptorObjects[0].get(), s.receptorObjects[1].get(),
            s.receptorObjects[2].get(), s.receptorObjects[3].get()};
  }
};

TEST_F(LayoutTest, LanesScaleWithTheViewWidth) {
  Open(Choice{});
  h->Frames(1);
  const Vec3 camAt = Camera::main()->transform().position();
  // Each expected scale is the width over 20, so 10 units give 0.5.
  for (auto [width, scale] : {std::pair{10.0f, 0.5f}, {20.0f, 1.0f}, {40.0f, 2.0f}}) {
    SCOPED_TRACE(width);
    SetViewWidth(width);
    // Set before the rows are placed, so the z check below fails if placing them overwrites depth.
    spawner().noteTemplates[2]->transform.localPosition.z = 3;
    spawner().PlaceSpawnRow();
    spawner().PlaceReceptorRow();
    // This is twice the world x of the view's right edge, camAt.x + width / 2.
    EXPECT_FLOAT_EQ(ScreenSize::GetScreenToWorldWidth(), width + 2 * camAt.x);
    for (GameObject* o : LaneObjects())
      EXPECT_EQ(o->transform.localScale, Vec3(scale, scale, scale));
    // Only x and y follow the UI arrow.
    EXPECT_FLOAT_EQ(spawner().noteTemplates[2]->transform.position().z, 3);
    const Vec3 ui = gm()->uiManager->spawnPoints[2]->transform.position();
    const Vec3 want = Camera::main()->ScreenToWorldPoint(ui);
    EXPECT_FLOAT_EQ(spawner().noteTemplates[2]->transform.position().x, want.x);
    EXPECT_FLOAT_EQ(spawner().noteTemplates[2]->transform.position().y, want.y);
  }
}

TEST_F(LayoutTest, SongLayoutPutsTheSpawnRow1372UnitsAboveTheReceptors) {
  Open(Choice{});
  RunToStart();
  for (int lane = 0; lane < 4; ++lane) {
    GameObject* spawn = std::vector<GameObject*>{
        spawner().noteTemplates[0].get(), spawner().noteTemplates[1].get(),
        spawner().noteTemplates[2].get(), spawner().noteTemplates[3].get()}[lane];
    const Vec3 r = receptor(lane).transform().position();
    EXPECT_NEAR(spawn->transform.position().y - r.y, 1372, 0.01);
    // Equal x on both rows means a note has no sideways distance to cover.
    EXPECT_FLOAT_EQ(spawn->transform.position().x, r.x);
  }
  EXPECT_FLOAT_EQ(spawner().distanceToSpawnRow(), 10);  // the camera stands 10 units in front
  // Laid out once: a later change of the view leaves the lanes alone.
  const Vec3 before = spawner().noteTemplates[0]->transform.position();
  // A width of 10 would move the lanes if they were laid out again, and the two frames give a
  // per-frame layout the chance to do so.
  SetViewWidth(10);
  h->Frames(2);
  EXPECT_EQ(spawner().noteTemplates[0]->transform.position(), before);
}

}  // namespace
}  // namespace arrowsong::testing
