#pragma once
// The title scene "Main".

namespace arrowsong {

void RegisterMainScene();

}  // namespace arrowsong
