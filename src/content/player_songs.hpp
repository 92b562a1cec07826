#pragma once
// The player's own songs: the songs folder in the data directory, one folder per song.
//
//   songs/<name>/song.json    {"title": "...", "artist": "...", "week": 0, "leadInMs": 0,
//                              "titleTranslit": "...", "artistTranslit": "...",
//                              "charts": {"easy": "easy.json", "normal": "normal.json",
//                                         "hard": "hard.json"},
//                              "notes": {"easy": 120, "normal": 240, "hard": 400},
//                              "inst": "inst.ogg", "voices": "voices.ogg", "cover": "cover.png"}
//   songs/<name>/easy.json normal.json hard.json   charts in the game's format
//   songs/<name>/inst.ogg|wav|mp3, voices.* (optional), cover.png (optional)
//
// song.json is optional: without it the title is the folder's name and the files are found by
// the names above. "leadInMs" is silence the game plays before the audio file; chart times count
// from the start of that silence (an import adds one when the first note would come too early to
// fall from the top). Folders whose names start with a dot are the import's workspace, never songs.
//
// Listing reads only song.json and looks at the files' names and first bytes, so free play can
// open on hundreds of songs; `CheckPlayerSong` reads the charts and decodes the audio.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/chart.hpp"
#include "platform/core/sprite.hpp"
#include "platform/data/resources.hpp"
#include "platform/media/audio_clip.hpp"

namespace arrowsong {

// The stored key naming the song folder being played in free play; empty for a built-in card.
// A slash keeps it apart from every song's key.
inline constexpr const char* kPlayerSongKey = "mysongs/song";

// The stored "diff" values, and the file and manifest names of each.
inline constexpr int kDiffNormal = 0, kDiffEasy = 1, kDiffHard = 2;
inline constexpr std::array<int, 3> kDiffsEasyFirst = {kDiffEasy, kDiffNormal, kDiffHard};
const char* DifficultyName(int diff);  // "easy", "normal", "hard"

// The first n bytes of a file: fewer when it is shorter, none when it cannot be read.
std::vector<uint8_t> ReadHead(const std::filesystem::path& file, std::size_t n);

inline constexpr const char* kManifestName = "song.json";
// Sizes beyond these are refused, by import and by the game (charts: kMaxChartBytes of chart.hpp).
inline constexpr std::uintmax_t kMaxAudioBytes = 100u << 20;
inline constexpr std::uintmax_t kMaxCoverBytes = 8u << 20;
inline constexpr int kMaxWeek = 5;
// The longest silence the game plays before a song's music.
inline constexpr int kMaxLeadInMs = 60000;

struct PlayerSong {
  std::string folder;  // the folder's name under songs/
  std::filesystem::path dir;
  std::string title, artist;
  // The title and artist in Latin letters, when the song gives them apart from its own script:
  // shown beside the title by the songs commands, and a name `songs remove` takes.
  std::string titleTranslit, artistTranslit;
  int week = 0;
  int leadInMs = 0;
  std::array<std::string, 3> charts;          // by stored diff; empty: no such difficulty
  std::array<int, 3> noteCounts{-1, -1, -1};  // from song.json; -1 when it does not say
  std::string inst, voices, cover;            // file names in dir; voices and cover may be empty
  std::string problem;                        // empty when the song can be played: "FILE: PROBLEM"

  bool playable() const { return problem.empty(); }
  bool has(int diff) const;
  // The stored diff to play when `wanted` is asked for: itself, else normal, else the easiest.
  int Nearest(int wanted) const;
};

// The songs folder of this run: set by the app from the data directory; empty when there is none
// (a test's in-memory store).
void SetPlayerSongsFolder(const std::filesystem::path& folder);
const std::filesystem::path& PlayerSongsFolder();
std::filesystem::path PlayerSongsFolderIn(const std::filesystem::path& dataDir);

// Reads one song folder's header. Never throws for what is in the folder: a problem lands in
// `problem`.
PlayerSong ReadPlayerSong(const std::filesystem::path& dir);
// Every song of `folder`, in the order of their folder names; an absent folder has none.
std::vector<PlayerSong> ListPlayerSongs(const std::filesystem::path& folder);

// The notes of a chart the player plays (those of the player's sections on the four lanes).
int CountPlayerNotes(const Song& song);
// "12.345 s": a time in milliseconds as the songs' messages say it.
std::string SecondsText(double ms);

// Reads every chart as the game would (no audio): the first problem, or empty. Counts the
// playable notes of each chart into `noteCounts`.
std::string CheckPlayerSongCharts(PlayerSong& song);
// Reads every chart and decodes the audio as the game would. Empty when it plays; otherwise
// "FILE: PROBLEM" lines. Counts the playable notes of each chart into `noteCounts`. A song that
// cannot be won is broken too: a note after its music ends, or a lead-in longer than the music.
// `stop` is asked between chunks of the decode (DecodeStopped is thrown when it says so).
std::vector<std::string> CheckPlayerSong(PlayerSong& song, const DecodeStopAsked& stop = {});

// What the gameplay scene needs to play a song at a difficulty. Throws std::runtime_error naming
// the file and the problem.
struct PlayerSongPlay {
  PlayerSong song;
  int diff = kDiffNormal;
  std::shared_ptr<const TextAsset> chart;
  std::shared_ptr<const AudioClip> inst, voices;
};
PlayerSongPlay LoadPlayerSongForPlay(const std::string& folder, int diff);
// The same without reading its tracks (inst and voices stay empty), for a reader that decodes them
// elsewhere and adds them with WithLeadIn: the header and the chart, with the same errors.
PlayerSongPlay LoadPlayerSongChart(const std::string& folder, int diff);

// The folder of the song chosen in free play, when the stored choice names one.
std::optional<std::string> ChosenPlayerSong();
// Stores the free-play choice of a folder song.
void ChoosePlayerSong(const PlayerSong& song, int diff);

// The playable song (header and charts) after `folder` in the folder's order (wrapping round; the
// same song when it is the only one), at the nearest difficulty to `diff`. Nothing when no song can
// be played.
struct PlayerSongPick {
  PlayerSong song;
  int diff = kDiffNormal;
};
std::optional<PlayerSongPick> NextPlayerSong(const std::string& folder, int diff);

// A folder name made from a title: its characters, in UTF-8, except those no path may hold here
// or on a phone's shared storage (controls and / \ : * ? " < > |), which become '_'; at most 120
// bytes, never empty, never starting with a dot. Two titles may give one name: see FreeFolderName.
std::string FolderNameFor(const std::string& title);
// `base`, or "base (2)", "base (3)"... : the first that names nothing in `songsDir` yet.
std::string FreeFolderName(const std::filesystem::path& songsDir, const std::string& base);

// The song's cover picture, decoded when it is first drawn; none when it has no readable PNG.
Sprite PlayerSongCover(const PlayerSong& song);

// Clip with `ms` of silence in front.
std::shared_ptr<const AudioClip> WithLeadIn(std::shared_ptr<const AudioClip> clip, int ms);

}  // namespace arrowsong
