#include "menus/my_songs_menu.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "art/art.hpp"
#include "content/play_rate.hpp"
#include "menus/free_play_menu_manager.hpp"
#include "menus/loading.hpp"
#include "menus/menu_manager.hpp"
#include "menus/menu_widgets.hpp"
#include "menus/song_summary.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"

namespace arrowsong {
namespace {

constexpr std::size_t kMaxErrorChars = 58;
constexpr Vec2 kDiffButtonSize{104, 54};

// The limit counts bytes and includes the dots: with n = 30, a 40-byte title keeps 27 bytes plus
// "...". Since n - 3 is unsigned, n must be at least 3.
std::string Cut(const std::string& text, std::size_t n) {
  return text.size() <= n ? text : text.substr(0, n - 3) + "...";
}

// The length and tempo of the song's chart at `diff`, after its artist; just the artist when the
// chart cannot be read (its problem is shown when it is checked).
std::string DetailsText(const PlayerSong& s, int diff) {
  const std::string artist = Cut(s.artist, 24);
  std::ifstream in(s.dir / s.charts[static_cast<std::size_t>(diff)], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in || text.str().size() > kMaxChartBytes) return artist;
  try {
    const ChartSummary c = SummarizeChart(text.str());
    return (artist.empty() ? "" : artist + "  \u00b7  ") + LengthAndTempo(c.seconds, c.bpm);
  } catch (const std::exception&) {
    return artist;
  }
}

// A negative count means the number is not known yet and gives an empty label, which CheckCharts
// can fill in later; zero is a real count and reads "0 notes".
std::string NotesText(const PlayerSong& s, int diff) {
  const int n = s.noteCounts[static_cast<std::size_t>(diff)];
  return n < 0 ? std::string() : std::to_string(n) + (n == 1 ? " note" : " notes");
}

}  // namespace

// Expects a lower-case ASCII first letter, as the arithmetic only shifts 'e' to 'E'. The result is
// an object name that CheckCharts searches for and ShowBroken spells out literally, so the two
// must stay in step.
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
  header->GetComponent<Image>()->type = Image::Type::Sliced;
  MakeText(s, &header->transform, "Title", "MY SONGS", {0.5f, 0.5f}, {0, 28}, {460, 50}, 30)->bold =
      true;
  // A run without a songs folder (a browser that keeps none) says where such songs play rather
  // than show an empty list that asks for folders it cannot have.
  const bool picking = pickFiles && !PlayerSongsFolder().empty();
  std::string hint =
      PlayerSongsFolder().empty() ? kNoSongsFolderHint
      : songs_.empty() ? (picking ? "No songs yet: ADD takes a song's chart and music files"
                                  : "No songs yet: add song folders, or run arrowsong songs import")
                       : std::to_string(songs_.size()) + (songs_.size() == 1 ? " song" : " songs") +
                             " from your songs folder";
  if (!importNotice.empty() && !PlayerSongsFolder().empty()) hint = importNotice;
  importNotice.clear();
  MakeText(s, &header->transform, "Hint", hint, {0.5f, 0.5f}, {0, -24}, {470, 40}, 17);
  if (picking) {
    Button* add = MakeButton(s, &header->transform, kAddName, "ADD", {0.5f, 0.5f}, {185, 28},
                             {100, 46}, Color::Rgb(0x2e9d4f));
    add->onClick.Add(Binding(this, &MySongsMenu::AddSongs));
  }
  cards_.resize(songs_.size());
  checked_.assign(songs_.size(), false);
  for (std::size_t i = 0; i < songs_.size(); ++i) BuildCard(i);
  Relayout();
}

void MySongsMenu::Relayout() {
  // Widgets made after the canvas was laid out take their places once placed again.
  if (Canvas* canvas = content->GetComponentInParent<Canvas>()) canvas->Layout();
}

void MySongsMenu::Update() {
  if (Button* focused = Focus::Current(); focused && preview && !starting_)
    for (std::size_t i = 0; i < cards_.size(); ++i)
      if (cards_[i] && focused->transform().parent() == &cards_[i]->transform &&
          songs_[i].playable())
        preview->Play(songs_[i].dir / songs_[i].inst);
  // One song a frame keeps the menu smooth on a folder of hundreds.
  while (nextCheck_ < songs_.size() && checked_[nextCheck_]) ++nextCheck_;
  if (nextCheck_ < songs_.size()) CheckCharts(nextCheck_++);
}

bool MySongsMenu::CheckCharts(std::size_t index) {
  PlayerSong& song = songs_.at(index);
  if (checked_[index]) return song.playable();
  checked_[index] = true;
  if (!song.playable()) return false;
  const std::string problem = CheckPlayerSongCharts(song);
  if (problem.empty()) {
    // The charts' own counts, for folders whose song.json does not give them, and the song's
    // length and tempo.
    if (GameObject* card = cards_.at(index).get()) {
      for (int d : kDiffsEasyFirst)
        if (Transform* t = card->transform.Find(DifficultyControlName(d) + "/" + kNotesName))
          t->gameObject()->GetComponent<Text>()->text = NotesText(song, d);
      if (Transform* t = card->transform.Find("Details"))
        t->gameObject()->GetComponent<Text>()->text = DetailsText(song, song.Nearest(kDiffNormal));
    }
    return true;
  }
  song.problem = problem;
  ShowBroken(index);
  return false;
}

// Serves two callers: BuildCard, whose card has only a title so far, and CheckCharts, whose card
// is complete. Each part is therefore looked up and skipped when absent. Destroying the difficulty
// controls is what stops a broken song from being started.
void MySongsMenu::ShowBroken(std::size_t index) {
  GameObject* card = cards_.at(index).get();
  if (!card) return;
  Scene& s = *gameObject()->scene();
  card->GetComponent<Image>()->color = Color::Rgb(0x6a6a6a);
  for (const char* part : {"Cover", "Details", "Easy", "Normal", "Hard"})
    if (Transform* t = card->transform.Find(part)) GameObject::Destroy(t->gameObject());
  if (Transform* name = card->transform.Find("Name")) {
    auto* title = name->gameObject()->GetComponent<Text>();
    title->color = Color::Rgb(0xb8b8b8);
    name->gameObject()->GetComponent<RectTransform>()->At({0, 0.5f}, {250, 40}, {460, 44});
  }
  Text* error =
      MakeText(s, &card->transform, kErrorName, Cut(songs_[index].problem, kMaxErrorChars),
               {0, 0.5f}, {250, -20}, {470, 60}, 15);
  error->color = Color::Rgb(0xffd0d0);
  Relayout();
}

void MySongsMenu::BuildCard(std::size_t index) {
  Scene& s = *gameObject()->scene();
  const PlayerSong& song = songs_[index];
  const bool ok = song.playable();
  GameObject* card =
      MakeImage(s, &content->transform, kCardPrefix + song.folder, {0.5f, 1}, {0, 0},
                {itemWidth, itemHeight}, art::Panel(), ok ? Color::White() : Color::Rgb(0x6a6a6a));
  card->GetComponent<Image>()->raycastTarget = false;  // a drag on a card scrolls the list
  // The rim keeps its size at any card size, as on the built-in cards.
  card->GetComponent<Image>()->type = Image::Type::Sliced;
  cards_[index] = Ref<GameObject>(card);
  Transform* c = &card->transform;
  if (ok) {
    // A song without a cover of its own gets one drawn from its title, in its stage's colours.
    Sprite cover = PlayerSongCover(song);
    if (!cover) cover = art::SongCover(song.title, song.week);
    GameObject* logo = MakeImage(s, c, "Cover", {0, 0.5f}, {75, 0}, {120, 120}, std::move(cover));
    logo->GetComponent<Image>()->raycastTarget = false;
  }
  Text* title = MakeText(s, c, "Name", Cut(song.title, 30), {0, 0.5f}, {ok ? 290.0f : 250.0f, 40},
                         {ok ? 300.0f : 460.0f, 44}, 24);
  title->bold = true;
  if (!ok) {
    checked_[index] = true;
    ShowBroken(index);
    return;
  }
  MakeText(s, c, "Details", Cut(song.artist, 40), {0, 0.5f}, {290, 4}, {300, 28}, 16);
  Button* practice = MakeButton(s, c, kPracticeName, "PRACTICE", {1, 1}, {-56, -22}, {96, 30},
                                Color::Rgb(0x2b7a9a));
  practice->transform().Find("Label")->gameObject()->GetComponent<Text>()->fontSize = 14;
  practice->onClick.Add(Binding(this, &MySongsMenu::PractiseMySong, static_cast<int>(index)));
  float x = 150;
  for (int d : kDiffsEasyFirst) {
    if (!song.has(d)) continue;
    std::string caption = DifficultyName(d);
    for (char& ch : caption) ch = static_cast<char>(ch - 'a' + 'A');
    Button* b = MakeButton(s, c, DifficultyControlName(d), caption, {0, 0.5f}, {x + 52, -42},
                           kDiffButtonSize, Color::Rgb(0x2e9d4f));
    GameObject* label = b->transform().Find("Label")->gameObject();
    label->GetComponent<Text>()->fontSize = 18;
    label->GetComponent<RectTransform>()->Stretch(0, 18, 0, 0);
    MakeText(s, &b->transform(), kNotesName, NotesText(song, d), {0.5f, 0}, {0, 12}, {100, 20}, 13);
    b->onClick.Add(Binding(this, &MySongsMenu::PlayMySong, static_cast<int>(index) * 3 + d));
    x += kDiffButtonSize.x + 8;
  }
}

void MySongsMenu::AddSongs() {
  if (pickFiles) pickFiles();
}

void MySongsMenu::PlayMySong(int choice) {
  // One press starts one song; a second before the scene changes does nothing.
  if (starting_) return;
  const std::size_t index = static_cast<std::size_t>(choice / 3);
  const PlayerSong& song = songs_.at(index);
  const int diff = choice % 3;
  // A chart not read yet is read now: a broken one greys its card rather than fail at start-up.
  if (!CheckCharts(index)) return;
  if (!song.has(diff))
    throw std::logic_error("the song " + song.folder + " cannot be played at " +
                           DifficultyName(diff));
  starting_ = true;
  if (preview) preview->Stop();
  ChoosePlayerSong(song, diff);
  chosen_ = SongChoice::PlayerSong(song.folder, song.week, diff);
  // At the rate picked on the free-play cards.
  chosen_.options.rate = play_rate::FromPercent(FreePlayMenuManager::PickedRatePercent());
  if (Animator* anim = backgroundAnim.get()) anim->SetEnabled(true);
  PaintStageAhead(gameObject(), chosen_.week);
  StartRoutine(waitThenLoadScene());
}

void MySongsMenu::PractiseMySong(int index) {
  if (starting_) return;
  const std::size_t i = static_cast<std::size_t>(index);
  if (!CheckCharts(i)) return;
  const PlayerSong& song = songs_.at(i);
  starting_ = true;
  if (preview) preview->Stop();
  SongChoice practice = SongChoice::PlayerSong(song.folder, song.week, song.Nearest(kDiffNormal));
  practice.options.practice = true;
  practice.options.rate = play_rate::FromPercent(FreePlayMenuManager::PickedRatePercent());
  HandSongChoice(practice);
  SceneManager::LoadScene(kPracticeScene);
}

Routine MySongsMenu::waitThenLoadScene() {
  co_await Wait::Seconds(FreePlayMenuManager::kPanelDelaySeconds);
  if (GameObject* panel = loadingPnl.get()) panel->SetActive(true);
  co_await Wait::Seconds(FreePlayMenuManager::kLoadDelaySeconds);
  HandSongChoice(chosen_);
  SceneManager::LoadScene(kGameplayScene);
}

}  // namespace arrowsong
