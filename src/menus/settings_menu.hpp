#pragma once
// The settings screen: volumes, offsets, fall speed with a live preview, ghost tapping, the window
// and the answer to the consent gate, each change stored and applied at once; the keys panel
// (press-to-bind); the defaults control behind a confirmation; the way to calibration and back to
// the title; where songs are fetched (a browser), keeping every song on the device; and About,
// the game's licence and its third parties' notices.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "content/settings.hpp"
#include "platform/core/object.hpp"
#include "platform/core/sprite.hpp"
#include "platform/core/ui.hpp"
#include "platform/media/audio_source.hpp"

namespace arrowsong {

class TextScroller;

inline constexpr const char* kSettingsScene = "Settings";
inline constexpr const char* kCalibrationScene = "Calibration";

// Notes falling down a small playfield at the chosen speed: one every half second, cycling the
// lanes, each crossing the receptor row on its beat whatever the speed.
class ScrollPreview : public Component {
 public:
  static constexpr double kNoteEvery = 0.5;
  // The real playfield: notes fall this far (world units) at this speed at 1.0x.
  static constexpr float kFallDistance = 1372, kFallSpeed = 700;

  float speed = 1;      // the multiplier
  float receptorY = 0;  // in the preview's own units, from its centre
  float topY = 0;
  std::vector<float> laneX;
  std::vector<Sprite> laneSprites;
  std::vector<Ref<GameObject>> notes;

  void Update() override;
};

class SettingsMenu : public Component {
 public:
  static constexpr int kVolumeStep = 5;
  static constexpr const char* kAskDefaults = "Restore every setting and key to its default?";
  static constexpr const char* kDefaultsDone = "Every setting is back to its default.";
  static constexpr const char* kBindCancelled = "Nothing changed.";
  // Where the practice lives, in the message's place while there is no message.
  static constexpr const char* kPracticeTip =
      "PRACTICE is on each song's card in free play: loop a part, slower or faster, no-fail.";

  std::map<settings::Id, Ref<Text>> values;
  Ref<Text> consentValue;
  Ref<Text> message;
  Ref<Text> tip;
  Ref<GameObject> confirmPanel;
  Ref<GameObject> keysPanel;
  Ref<ScrollPreview> preview;
  Ref<AudioSource> clickAudio;
  struct Cell {
    settings::Action action;
    int slot;
    Ref<Text> label;
  };
  std::vector<Cell> cells;

  // Where songs' audio is fetched when first played (a browser), the back end offers to fetch
  // them all for play with no network; where songs are always on the device these stay empty
  // and the screen has no such row.
  struct SongDownload {
    int done = 0, total = 0;  // songs kept on the device, of all the built-in songs
    bool running = false;
    std::string error;  // why the last download stopped short
  };
  static inline std::function<SongDownload()> songDownload;
  static inline std::function<void()> startSongDownload;
  Ref<Text> downloadValue;
  Ref<Text> renderScaleValue;

  // The About panel: the licence texts, read from the data folder when it opens.
  static constexpr const char* kNoticesResource = "THIRD_PARTY_NOTICES";
  static constexpr size_t kAboutColumns = 50;
  Ref<GameObject> aboutPanel;
  Ref<TextScroller> aboutText;

  void Start() override;
  void Update() override;

  // Moves a number setting by `delta` steps (clamped to its range) and stores it.
  void Step(settings::Id id, int delta);
  void Toggle(settings::Id id);
  // Agreed becomes declined and the other way round; the ad service hears of it at once.
  void ToggleConsent();
  // The render scale's choices in turn: AUTO, then each of kRenderScales.
  static constexpr int kRenderScales[] = {100, 75, 50};
  void CycleRenderScale();
  void AskDefaults();
  void ConfirmDefaults();
  void CancelDefaults();
  void OpenKeys();
  void CloseKeys();
  // Waits for the next key (or pad button) for cell `index`; Esc cancels.
  void StartBinding(int index);
  void Calibrate();
  void Back();
  void DownloadAllSongs();
  void OpenAbout();
  void CloseAbout();

  bool binding() const { return bindingCell_ >= 0; }
  // What the screen shows for a setting's value ("40%", "+12 ms", "1.5x", "ON").
  static std::string ValueText(settings::Id id, int value);
  // The render scale's row: AUTO with the percent it chose, or the percent set.
  static std::string RenderScaleText(int value, int inUse);
  // What the screen says of a setting just switched to `value`, for those that need a word.
  static std::string Explanation(settings::Id id, int value);
  // What a binding cell shows for a control ("-" when empty, "Esc" for Escape).
  static std::string ControlText(const Control& control);
  // The shorter form a keys-panel cell shows ("D-Left" for the pad's "Pad DPad Left").
  static std::string CellText(const Control& control);
  // What the songs row shows: "DOWNLOAD ALL", "12 / 39", "ALL ON DEVICE", or "RETRY".
  static std::string DownloadText(const SongDownload& d);

 private:
  void Refresh();
  void Say(const std::string& text);
  void Click();

  int bindingCell_ = -1;
  long bindingFrame_ = -1;
};

}  // namespace arrowsong
