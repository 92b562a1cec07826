#pragma once
// The mode-select scene "GameModes".

namespace arrowsong {

void RegisterGameModesScene();

}  // namespace arrowsong
