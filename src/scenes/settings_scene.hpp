#pragma once
// The settings scene "Settings", reached from the title.

namespace arrowsong {

void RegisterSettingsScene();

}  // namespace arrowsong
