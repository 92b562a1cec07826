#pragma once
// The practice set-up scene "Practice", reached from a song's PRACTICE in free play and from a
// practice's results.

namespace arrowsong {

void RegisterPracticeScene();

}  // namespace arrowsong
