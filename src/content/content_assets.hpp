#pragma once
// The content assets that group charts, audio and artwork: one Week per story week, one
// FreePlaySong card per free-play song and the AllFreePlaySongs catalogue. They are JSON files in
// the asset tree naming their resources by path; a path is loaded when it is used.
//
//   Weeks/Week0.json          {"normal": [...], "easy": [...], "hard": [...], "insts": [...],
//   "voices": [...]} Freeplay/1.json           {"playerLogos": "Logos/x", "songNames": "X",
//   "price": 25, "week": 0} Freeplay/AllFreePlaySongs {"listSongData": [...], "listInst": [...],
//   "listVoices": [...]}
//
// An empty path in an audio list names no clip (a song without a vocal track).

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/sprite.hpp"
#include "platform/data/resources.hpp"
#include "platform/media/audio_clip.hpp"

namespace arrowsong {

using ChartAsset = Asset<TextAsset>;

// Weeks from this index on have a vocal track that decides a song's end, and a companion.
inline constexpr int kFirstVocalWeek = 1;
using ClipAsset = Asset<AudioClip>;

struct Week {
  std::vector<ChartAsset> normal, easy, hard;
  std::vector<ClipAsset> insts;
  std::vector<ClipAsset> voices;
};

struct FreePlaySong {
  Asset<SpriteAsset> playerLogos;
  std::string songNames;
  int price = 0;
  int week = 0;
  // Empty for a card that loaded; else why it could not (missing, unreadable, a reserved name),
  // and the menu shows it as unavailable.
  std::string unavailable;
};

// Content that reads but must not be used (a song named after a stored key).
class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AllFreePlaySongs {
  std::vector<ChartAsset> listSongData;
  std::vector<ClipAsset> listInst;
  std::vector<ClipAsset> listVoices;
};

// Free-play card i, or (with one error line logged) a card marked unavailable when it cannot be
// loaded or its name is a reserved store key, whose unlock key would overwrite that value.
FreePlaySong LoadFreePlayCard(int index);

// The chart free-play song `card` of `week` plays at the stored difficulty `diff` (0 normal, 1
// easy, 2 hard): the catalogue's normal chart, or the same song's easy or hard chart from its
// week's lists. A song its week does not list plays the normal chart at every difficulty.
ChartAsset FreePlayChart(const AllFreePlaySongs& all, int card, int week, int diff);

// The charts of a week's difficulty `diff` (0 normal, 1 easy, 2 hard; the normal ones for any
// other number).
const std::vector<ChartAsset>& WeekCharts(const Week& week, int diff);

// The clip an audio entry names, or none for an empty path.
std::shared_ptr<const AudioClip> LoadClip(const ClipAsset& clip);

// Parsers, exposed for the content check and the tests; `origin` names the file in errors.
Week ReadWeek(const std::string& json, const std::string& origin);
FreePlaySong ReadFreePlaySong(const std::string& json, const std::string& origin);
AllFreePlaySongs ReadAllFreePlaySongs(const std::string& json, const std::string& origin);

// Registers the Resources loaders of the three assets.
void RegisterContentLoaders();

}  // namespace arrowsong
