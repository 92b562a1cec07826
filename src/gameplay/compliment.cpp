/*
 * Any collider entering, whatever its tag, puts the upper-cased value into the game manager's cmp,
 * which ShowCompliment reads to choose picture and count.
 */
#include "gameplay/compliment.hpp"

#include <algorithm>
#include <cctype>

#include "gameplay/game_manager.hpp"

namespace arrowsong {

void Compliment::OnTriggerEnter(Collider&) {
  GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  std::string word = value;
  std::transform(word.begin(), word.end(), word.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  gm->cmp = std::move(word);
}

}  // namespace arrowsong
