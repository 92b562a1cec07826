#include "menus/my_songs_menu.hpp"

#include <stdexcept>

#include "art/art.hpp"
#include "menus/free_play_menu_manager.hpp"
#include "menus/menu_manager.hpp"
#include "menus/menu_widgets.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"

namespace arrowsong {
namespace {

constexpr std::size_t kMaxErrorChars = 58;
constexpr Vec2 kDiffButtonSize{104, 48};

std::string Cut(const std::string& text, std::size_t n) {
  return text.size() <= n ? text : text.substr(0, n - 3) + "...";
}

std::string Details(const PlayerSong& s) {
  std::string out = s.artist;
  for (int d : kDiffsEasyFirst) {
    const int notes = s.noteCounts[static_cast<std::size_t>(d)];
    if (!s.has(d) || notes < 0) continue;
    out +=
        std::string(out.empty() ? "" : "  ") + DifficultyName(d)[0] + " " + std::to_string(notes);
  }
  return out;
}

}  // namespace

std::string DifficultyControlName(int diff) {
  std::string name = DifficultyName(diff);
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

void MySongsMenu::Start() {
  if (!content) throw std::logic_error("MySongsMenu: content is not set");
  Scene& s = *gameObject()->scene();
  Transform* column = &content->transform;
  songs_ = ListPlayerSongs(PlayerSongsFolder());

  GameObject* header = MakeImage(s, column, kHeaderName, {0.5f, 1}, {0, 0}, {itemWidth, itemHeight},
                                 art::Panel(), Color::Rgb(0x2a2440));
  header->GetComponent<Image>()->raycastTarget = false;
  MakeText(s, &header->transform, "Title", "MY SONGS", {0.5f, 0.5f}, {0, 28}, {460, 50}, 30)->bold =
      true;
  const std::string hint =
      songs_.empty() ? "No songs yet: add song folders, or run arrowsong songs import"
                     : std::to_string(songs_.size()) + (songs_.size() == 1 ? " song" : " songs") +
                           " from your songs folder";
  MakeText(s, &header->transform, "Hint", hint, {0.5f, 0.5f}, {0, -24}, {470, 40}, 17);
  for (std::size_t i = 0; i < songs_.size(); ++i) BuildCard(i);
}

void MySongsMenu::BuildCard(std::size_t index) {
  Scene& s = *gameObject()->scene();
  const PlayerSong& song = songs_[index];
  const bool ok = song.playable();
  GameObject* card =
      MakeImage(s, &content->transform, kCardPrefix + song.folder, {0.5f, 1}, {0, 0},
                {itemWidth, itemHeight}, art::Panel(), ok ? Color::White() : Color::Rgb(0x6a6a6a));
  card->GetComponent<Image>()->raycastTarget = false;  // a drag on a card scrolls the list
  Transform* c = &card->transform;
  if (Sprite cover = ok ? PlayerSongCover(song) : nullptr) {
    GameObject* logo = MakeImage(s, c, "Cover", {0, 0.5f}, {75, 0}, {120, 120}, std::move(cover));
    logo->GetComponent<Image>()->raycastTarget = false;
  }
  Text* title = MakeText(s, c, "Name", Cut(song.title, 30), {0, 0.5f}, {ok ? 290.0f : 250.0f, 40},
                         {ok ? 300.0f : 460.0f, 44}, 24);
  title->bold = true;
  if (!ok) {
    title->color = Color::Rgb(0xb8b8b8);
    Text* error = MakeText(s, c, kErrorName, Cut(song.problem, kMaxErrorChars), {0, 0.5f},
                           {250, -20}, {470, 60}, 15);
    error->color = Color::Rgb(0xffd0d0);
    return;
  }
  MakeText(s, c, "Details", Cut(Details(song), 40), {0, 0.5f}, {290, 4}, {300, 28}, 16);
  float x = 150;
  for (int d : kDiffsEasyFirst) {
    if (!song.has(d)) continue;
    std::string caption = DifficultyName(d);
    for (char& ch : caption) ch = static_cast<char>(ch - 'a' + 'A');
    Button* b = MakeButton(s, c, DifficultyControlName(d), caption, {0, 0.5f}, {x + 52, -42},
                           kDiffButtonSize, Color::Rgb(0x2e9d4f));
    b->transform().Find("Label")->gameObject()->GetComponent<Text>()->fontSize = 18;
    b->onClick.Add(Binding(this, &MySongsMenu::PlayMySong, static_cast<int>(index) * 3 + d));
    x += kDiffButtonSize.x + 8;
  }
}

void MySongsMenu::PlayMySong(int choice) {
  // One press starts one song; a second before the scene changes does nothing.
  if (starting_) return;
  const PlayerSong& song = songs_.at(static_cast<std::size_t>(choice / 3));
  const int diff = choice % 3;
  if (!song.playable() || !song.has(diff))
    throw std::logic_error("the song " + song.folder + " cannot be played at " +
                           DifficultyName(diff));
  starting_ = true;
  ChoosePlayerSong(song, diff);
  if (Animator* anim = backgroundAnim.get()) anim->SetEnabled(true);
  StartRoutine(waitThenLoadScene());
}

Routine MySongsMenu::waitThenLoadScene() {
  co_await Wait::Seconds(FreePlayMenuManager::kPanelDelaySeconds);
  if (GameObject* panel = loadingPnl.get()) panel->SetActive(true);
  co_await Wait::Seconds(FreePlayMenuManager::kLoadDelaySeconds);
  SceneManager::LoadScene(kGameplayScene);
}

}  // namespace arrowsong
