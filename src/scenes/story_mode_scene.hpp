#pragma once
// The story menu scene "StoryMode".

namespace arrowsong {

void RegisterStoryModeScene();

}  // namespace arrowsong
