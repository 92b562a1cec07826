#pragma once
// The free play scene "FreePlayMode".

namespace arrowsong {

void RegisterFreePlayModeScene();

}  // namespace arrowsong
