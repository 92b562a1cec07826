// The gameplay controller's side of the player's own songs: set-up from the songs folder and the
// step to the folder's next song. Everything else (stage, end rule, results) is as in free play.

#include "content/player_songs.hpp"
#include "content/progress_store.hpp"
#include "content/resource_paths.hpp"
#include "content/song_reader.hpp"
#include "gameplay/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/prefs.hpp"
#include "platform/data/resources.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {

void GameManager::SetupPlayerSong(const std::string& folder) {
  // Read and decoded on another thread while the scene opened.
  PlayerSongPlay play = TakePlayerSong(folder);
  actualWeekIndex = play.song.week;
  Debug::Log("Playing the player's song " + folder + " (" + DifficultyName(play.diff) + ")");
  if (!songReader) throw std::logic_error("the gameplay scene has no chart reader");
  if (!instMusic || !voices) throw std::logic_error("the gameplay scene has no audio sources");
  songReader->jsonFile = play.chart;
  instMusic->clip = play.inst;
  voices->clip = play.voices;
  songReader->LoadSong();
  SetTitle();
  // Any chart may come from the songs folder, however sparse: the bar drifts only while there are
  // notes to play, so striking every one of them always wins.
  std::vector<double> noteSeconds;
  for (const ChartSection& section : ChartSections(*songReader->actualSong))
    if (IsPlayerSection(section))
      for (const auto& e : SectionEntries(section)) noteSeconds.push_back(e.at(0) * 0.001);
  scorer().DriftBetweenNotes(std::move(noteSeconds));
  const GameObject& backdrop = Resources::LoadObject(paths::Backdrop(actualWeekIndex));
  if (!backgroundsParent) throw std::logic_error("the gameplay scene has no backdrop parent");
  GameObject::Instantiate(backdrop, &backgroundsParent->transform, false)->SetActive(true);
  SetupCharacters();
  InstantiateBf();
  InstantiateGf();
  HandBfToInput();
}

void GameManager::NextPlayerSong(const std::string& folder) {
  // Read before anything is stored, so an empty folder changes nothing.
  const auto next = arrowsong::NextPlayerSong(folder, choice.diff);
  if (!next) {
    Debug::LogWarning("no song of the songs folder can be played next");
    return;
  }
  ChoosePlayerSong(next->song, next->diff);
  SongChoice chosen = SongChoice::PlayerSong(next->song.folder, next->song.week, next->diff);
  chosen.options.rate = choice.options.rate;
  HandSongChoice(chosen);
  SceneManager::LoadScene(SceneManager::ActiveSceneName());
}

}  // namespace arrowsong
