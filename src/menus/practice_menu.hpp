#pragma once
// The practice set-up: one song (a built-in card or a song of the songs folder) and how to
// practise it. A scrubber over how busy its chart is picks where to start; A and B there mark a
// section to loop, with a lead-in that counts in before each pass; no-fail and the rate complete
// it. START plays the practice; BACK returns to free play. Nothing here is stored: a practice
// changes no progress.

#include <array>
#include <string>
#include <vector>

#include "content/song_choice.hpp"
#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"
#include "platform/core/ui.hpp"

namespace arrowsong {

class PracticeMenu : public Component {
 public:
  // The lead-ins offered, chart seconds; the second one to start with.
  static constexpr std::array<double, 4> kLeadIns = {1, 2, 3, 4};
  static constexpr double kDefaultLeadIn = 2;
  // The shortest loop worth playing.
  static constexpr double kMinLoopSeconds = 1;
  static constexpr int kDensityBins = 96;
  // Room after the last note's end on the scrubber, so the end can be picked too.
  static constexpr double kTailSeconds = 1;
  static constexpr float kLoadDelaySeconds = 0.4f;
  static constexpr const char* kNoLoopText = "NO LOOP: PLAYS TO THE END";
  static constexpr const char* kUnreadable = "This song's chart cannot be read.";

  // The song to practise and how; handed over as the scene is built.
  SongChoice choice;

  Ref<Text> title, startText, loopText, leadInText, noFailText, rateText, message;
  // The scrubber: its picture, and the control over it that takes presses and drags.
  Ref<Image> density;
  Ref<Button> scrubber;
  // The difficulty controls, by stored diff (0 normal, 1 easy, 2 hard).
  std::array<Ref<Button>, 3> difficulties;
  Ref<GameObject> loadingPnl;

  void Start() override;
  void Update() override;

  // The scrubber: a press picks the start under the pointer, and it follows a drag until let go.
  void ScrubPress();
  void ScrubRelease();
  // Moves the start to `fraction` (0..1) of the song.
  void ScrubTo(double fraction);
  // The start, `seconds` later (earlier when negative).
  void Nudge(int tenths);
  void SetA();
  void SetB();
  void ClearLoop();
  void NextLeadIn();
  void ToggleNoFail();
  void Slower();
  void Faster();
  void ChooseDifficulty(int diff);
  void StartPractice();
  void BackButton();

  // What tests read.
  double songSeconds() const { return songSeconds_; }
  const std::vector<int>& bins() const { return bins_; }
  const PlayOptions& options() const { return choice.options; }
  // The start as the scrubber shows it (a loop starts at its A).
  double cursor() const { return cursor_; }

 private:
  // Reads the chosen chart: its length and how its notes spread; false when it does not read.
  bool ReadChart();
  std::string ChartText() const;
  void Refresh();
  Routine waitThenLoadScene();

  double songSeconds_ = 0;
  double cursor_ = 0;
  std::vector<int> bins_;
  bool scrubbing_ = false;
  bool starting_ = false;
  bool readable_ = false;
  // The difficulties the song has.
  std::array<bool, 3> has_{true, true, true};
};

}  // namespace arrowsong
