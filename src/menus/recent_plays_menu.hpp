#pragma once
// The "Recent plays" screen, opened from free play's header: the newest plays kept in the replays
// folder, one row each (song, difficulty, rate, date, score, accuracy). A row plays its replay in
// the gameplay scene; a file that cannot be read shows why and plays nothing.

#include <memory>
#include <string>
#include <vector>

#include "content/replay.hpp"
#include "platform/core/object.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {

inline constexpr const char* kRecentPlaysScene = "RecentPlays";

class RecentPlaysMenu : public Component {
 public:
  static constexpr const char* kNoPlays = "No plays yet. Every song you play is kept here.";
  static constexpr const char* kNoStore =
      "Plays are kept beside saved progress, and it cannot be saved here.";

  // One row of the list, made by the scene; the menu fills as many as there are plays.
  struct Row {
    Ref<Button> button;
    Ref<Text> title, detail;
  };
  std::vector<Row> rows;
  Ref<Text> message;
  Ref<AudioSource> clickAudio;

  void Start() override;
  // Reads the folder again and fills the rows.
  void Refresh();
  // Plays row `index`'s replay.
  void Watch(int index);
  void Back();

  // The rows' first line and second line for a replay.
  static std::string TitleLine(const Replay& r);
  static std::string DetailLine(const Replay& r);

 private:
  std::vector<std::shared_ptr<const Replay>> shown_;
};

}  // namespace arrowsong
