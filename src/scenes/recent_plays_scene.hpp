#pragma once
// The "Recent plays" scene: the newest kept plays, each one a control that watches it.

namespace arrowsong {

void RegisterRecentPlaysScene();

}  // namespace arrowsong
