/*
 * Runs the settings screen with its controls, defaults and about panels, and animates a small
 * preview of falling notes. Most handlers store a change, put a line in the message through Say
 * and call Refresh, which reads the stored values back into the labels. Update polls what can
 * change without a press here: the song download, the render scale in use and a refused fullscreen
 * request. It also waits for the control to bind: StartBinding records the cell and the frame, and
 * a later frame's press ends the wait.
 */
#include "menus/settings_menu.hpp"

#include <algorithm>
#include <cmath>

#include "content/calibration.hpp"
#include "menus/menu_manager.hpp"
#include "menus/text_scroller.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/data/resources.hpp"
#include "services/consent.hpp"

namespace arrowsong {
namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

}  // namespace

// Places each note from the clock instead of moving it a little per frame, so a slow frame causes
// no drift. Note n reaches the receptors at n * kNoteEvery seconds: at 200 units per second, one
// due in half a second sits 100 units above them.
void ScrollPreview::Update() {
  const double now = Time::realtimeSinceStartup;
  // Units of the preview per second: the whole fall fits between its top and its receptors.
  const double unitsPerSecond = kFallSpeed * speed * (topY - receptorY) / kFallDistance;
  const long beat = static_cast<long>(std::floor(now / kNoteEvery));
  for (size_t i = 0; i < notes.size(); ++i) {
    GameObject* note = notes[i].get();
    if (!note) continue;
    // The first object shows the note before the current beat, and the others the notes after it
    // in turn. When the beat advances, each object takes on the next note.
    const long n = beat - 1 + static_cast<long>(i);
    const double y = receptorY + (n * kNoteEvery - now) * unitsPerSecond;
    // Past the receptors a note fades out at once, as a hit one would.
    const bool shown = y <= topY && y >= receptorY - 20 && !laneX.empty();
    note->SetActive(shown);
    if (!shown) continue;
    // The double remainder keeps the lane from going negative: in the first beat n can be -1,
    // which gives lane 3. laneX is not empty here, since `shown` requires that, so the last
    // remainder never divides by zero.
    const size_t lane = static_cast<size_t>((n % 4 + 4) % 4) % laneX.size();
    note->transform.localPosition = {laneX[lane], static_cast<float>(y), 0};
    if (auto* img = note->GetComponent<Image>(); img && lane < laneSprites.size())
      img->sprite = laneSprites[lane];
  }
}

std::string SettingsMenu::ValueText(settings::Id id, int value) {
  using settings::Id;
  switch (id) {
    case Id::MusicVolume:
    case Id::EffectsVolume:
    case Id::LaneCover: return std::to_string(value) + "%";
    case Id::AudioOffsetMs:
    case Id::VisualOffsetMs: return calibration::SignedMs(value);
    case Id::ScrollSpeed:
      // Stored in tenths: 15 reads "1.5x". Refresh divides by the same 10 for the preview.
      return std::to_string(value / 10) + "." + std::to_string(value % 10) + "x";
    case Id::Mirror: return value ? "MIRROR ON" : "MIRROR OFF";
    case Id::Shuffle: return value ? "SHUFFLE ON" : "SHUFFLE OFF";
    // Zero stands for AUTO; other values are percents.
    case Id::RenderScale: return value ? std::to_string(value) + "%" : "AUTO";
    default: return value ? "ON" : "OFF";
  }
}

// `inUse` matters only for AUTO, where it shows the scale picked at the moment, as in "AUTO 75%".
std::string SettingsMenu::RenderScaleText(int value, int inUse) {
  if (value == 0) return "AUTO " + std::to_string(inUse) + "%";
  return std::to_string(value) + "%";
}

std::string SettingsMenu::Explanation(settings::Id id, int value) {
  switch (id) {
    case settings::Id::RenderScale:
      return value ? "Drawn at " + std::to_string(value) +
                         "% of the screen's pixels: the fewer, the faster and softer."
                   : "AUTO: fewer pixels are drawn while frames take too long.";
    case settings::Id::Mirror:
      return value ? "Mirror: left and right swap, and down and up." : "Mirror off.";
    case settings::Id::Shuffle:
      return value ? "Shuffle: the lanes take a new order each song; its replay keeps it."
                   : "Shuffle off.";
    // Passing this empty text to Say clears the message left by an earlier change.
    default: return "";
  }
}

std::string SettingsMenu::ControlText(const Control& control) {
  if (control.empty()) return "-";
  if (control == "Escape") return "Esc";
  return control;
}

std::string SettingsMenu::CellText(const Control& control) {
  // The pad columns say "PAD" already, and the d-pad's directions must fit a small cell.
  std::string text = ControlText(control);
  // The pad prefix goes first, so that the d-pad test below finds its word at the start: "DPad
  // Left" becomes "D-Left".
  if (text.rfind(kPadPrefix, 0) == 0) text = text.substr(std::string(kPadPrefix).size());
  if (text.rfind("DPad ", 0) == 0) text = "D-" + text.substr(5);
  return text;
}

std::string SettingsMenu::DownloadText(const SongDownload& d) {
  // Counting until the last song is not only fetched but ready to play.
  if (d.running) return std::to_string(d.done) + " / " + std::to_string(d.total);
  // A total of 0 does not count as complete. A finished download is tested before the error, so an
  // old error does not ask for a retry once every song is there.
  if (d.total > 0 && d.done >= d.total) return "ALL ON DEVICE";
  if (!d.error.empty()) return "RETRY";
  return "DOWNLOAD ALL";
}

void SettingsMenu::Start() { Refresh(); }

void SettingsMenu::Refresh() {
  for (auto& [id, label] : values) {
    // A setting that is fixed here shows its fixed value, whatever is stored.
    const auto fixed = settings::FixedHere(id);
    if (Text* t = label.get()) t->text = ValueText(id, fixed ? fixed->value : settings::Get(id));
  }
  if (Text* t = consentValue.get()) t->text = Upper(consent::Name(consent::Stored()));
  if (Text* t = renderScaleValue.get())
    t->text = RenderScaleText(settings::Get(settings::Id::RenderScale), settings::RenderScaleNow());
  if (Text* t = downloadValue.get(); t && songDownload) t->text = DownloadText(songDownload());
  if (ScrollPreview* p = preview.get())
    p->speed = static_cast<float>(settings::Get(settings::Id::ScrollSpeed)) / 10.0f;
  // Gathered once per action, as several cells can show slots of the same one. A cell's slot must
  // lie within its action's list, or `at` below throws.
  std::map<settings::Action, std::vector<Control>> bound;
  for (const settings::ActionInfo& a : settings::Actions())
    bound[a.action] = settings::Bound(a.action);
  for (size_t i = 0; i < cells.size(); ++i) {
    Text* t = cells[i].label.get();
    if (!t) continue;
    t->text = static_cast<int>(i) == bindingCell_
                  ? "..."
                  : CellText(bound[cells[i].action].at(static_cast<size_t>(cells[i].slot)));
  }
}

void SettingsMenu::Say(const std::string& text) {
  if (Text* t = message.get()) t->text = text;
}

void SettingsMenu::Click() {
  if (clickAudio) clickAudio->Play();
}

// `delta` counts steps, not units: volumes move by kVolumeStep for each, other settings by 1. At
// either end of the range the clamp stores the same value again.
void SettingsMenu::Step(settings::Id id, int delta) {
  const settings::Info& info = settings::Of(id);
  const int step =
      (id == settings::Id::MusicVolume || id == settings::Id::EffectsVolume) ? kVolumeStep : 1;
  const int value = std::clamp(settings::Get(id) + delta * step, info.min, info.max);
  settings::Set(id, value);
  Click();  // after the volume moved, so the click is heard at the new effects volume
  Say("");
  Refresh();
}

void SettingsMenu::Toggle(settings::Id id) {
  // A fixed setting is not written; the player is told why instead.
  if (const auto fixed = settings::FixedHere(id)) {
    Click();
    Say(fixed->why);
    Refresh();  // what it can do may have changed since the screen opened (a pad unplugged)
    return;
  }
  settings::Set(id, settings::Get(id) ? 0 : 1);
  Click();
  // Reads the value back, so the explanation describes what is now stored.
  Say(Explanation(id, settings::Get(id)));
  Refresh();
}

void SettingsMenu::ToggleConsent() {
  // Any stored state but Declined turns into Declined, so agreeing from here takes a stored
  // refusal first.
  const bool declining = consent::Stored() != consent::Choice::Declined;
  consent::Set(declining ? consent::Choice::Declined : consent::Choice::Agreed);
  Click();
  Say(declining ? "Only general ads from now on, none chosen for you."
                : "Ads may now be chosen for you.");
  Refresh();
}

void SettingsMenu::CycleRenderScale() {
  const int now = settings::Get(settings::Id::RenderScale);
  const int* at = std::find(std::begin(kRenderScales), std::end(kRenderScales), now);
  // AUTO comes after the last choice; a percent set by hand goes back to AUTO.
  const int next = now == 0 ? kRenderScales[0]
                   : at == std::end(kRenderScales) || at + 1 == std::end(kRenderScales) ? 0
                                                                                        : at[1];
  settings::Set(settings::Id::RenderScale, next);
  Click();
  Say(Explanation(settings::Id::RenderScale, next));
  Refresh();
}

// Only opens the question; nothing is reset until ConfirmDefaults.
void SettingsMenu::AskDefaults() {
  Click();
  if (GameObject* p = confirmPanel.get()) p->SetActive(true);
  Say("");
}

void SettingsMenu::ConfirmDefaults() {
  Click();
  settings::ResetAll();
  if (GameObject* p = confirmPanel.get()) p->SetActive(false);
  Say(kDefaultsDone);
  Refresh();
}

void SettingsMenu::CancelDefaults() {
  Click();
  if (GameObject* p = confirmPanel.get()) p->SetActive(false);
  Say("");
}

void SettingsMenu::OpenKeys() {
  Click();
  if (GameObject* p = keysPanel.get()) p->SetActive(true);
  Say("Choose a slot, then press the key or pad button for it.");
  Refresh();
}

void SettingsMenu::CloseKeys() {
  Click();
  // Ends a wait still in progress, so that a key pressed after the panel closes is not bound.
  bindingCell_ = -1;
  if (GameObject* p = keysPanel.get()) p->SetActive(false);
  Say("");
  Refresh();
}

// Choosing another cell during a wait simply moves the wait to it. An index outside the cells
// throws before anything changes.
void SettingsMenu::StartBinding(int index) {
  const Cell& cell = cells.at(static_cast<size_t>(index));
  Click();
  bindingCell_ = index;
  bindingFrame_ = Time::frameCount;
  const settings::ActionInfo& a = settings::Of(cell.action);
  // Key slots come first and pad slots after them: with keySlots at 2, slots 0 and 1 ask for a key
  // and slot 2 for a pad button.
  Say(std::string(cell.slot >= a.keySlots ? "Press a pad button for " : "Press a key for ") +
      Upper(a.name) + " (Esc cancels)");
  Refresh();
}

void SettingsMenu::Calibrate() {
  Click();
  SceneManager::LoadScene(kCalibrationScene);
}

void SettingsMenu::Back() {
  Click();
  SceneManager::LoadScene(kMainScene);
}

void SettingsMenu::DownloadAllSongs() {
  Click();
  // Where either download hook is unset, the press only clicks.
  if (!songDownload || !startSongDownload) return;
  const SongDownload now = songDownload();
  if (now.total > 0 && now.done >= now.total) {
    Say("Every song is on this device: they all play with no network.");
  } else if (!now.running) {
    // Reached only when no download is running, so pressing again during one does not start a
    // second.
    startSongDownload();
    Say("Fetching every song, to play with no network.");
  }
  Refresh();
}

void SettingsMenu::OpenAbout() {
  Click();
  TextScroller* scroller = aboutText.get();
  // The text is loaded on the first opening only; the scroller keeps its lines for later ones.
  if (scroller && scroller->lines().empty()) {
    std::string text;
    try {
      text = Resources::Load<TextAsset>(kNoticesResource)->text;
    } catch (const ResourceNotFound&) {
      text =
          "The licence notices are missing from this copy of the game. Arrowsong and the "
          "software it is made with are free software: see LICENSE and THIRD_PARTY_NOTICES in "
          "the game's source.";
      Debug::LogWarning("About: no " + std::string(kNoticesResource) + " in the data folder");
    }
    scroller->SetText(text, kAboutColumns);
  }
  if (GameObject* p = aboutPanel.get()) p->SetActive(true);
  Say("");
}

void SettingsMenu::CloseAbout() {
  Click();
  if (GameObject* p = aboutPanel.get()) p->SetActive(false);
}

void SettingsMenu::Update() {
  // The songs' download goes on in the background; its row follows it.
  if (Text* t = downloadValue.get(); t && songDownload) {
    const SongDownload d = songDownload();
    const std::string text = DownloadText(d);
    // The label still holds the previous text here, and the tests below depend on that, so it is
    // overwritten last. "ALL ON DEVICE" is announced only if the row was counting, as in "39 /
    // 40"; opening the screen with every song already fetched says nothing.
    if (text != t->text) {
      if (text == "ALL ON DEVICE" && t->text.find(" / ") != std::string::npos)
        Say("Every song is on this device: they all play with no network.");
      else if (text == "RETRY")
        Say("Not every song was fetched: " + d.error);
      t->text = text;
    }
  }
  // AUTO may choose another scale while the screen is open.
  if (Text* t = renderScaleValue.get()) {
    const std::string text =
        RenderScaleText(settings::Get(settings::Id::RenderScale), settings::RenderScaleNow());
    if (text != t->text) t->text = text;
  }
  // The tip and the message take turns: the tip shows only while the message is empty, and its
  // state is set only when it has to change.
  if (Text* t = tip.get(); t && message)
    if (t->gameObject()->activeSelf() != message->text.empty())
      t->gameObject()->SetActive(message->text.empty());
  // A browser answers a fullscreen request a moment later, and may say no.
  if (const auto refused = settings::TakeFullscreenRefusal()) {
    Say(*refused);
    Refresh();
  }
  if (binding()) {
    // The press that chose the slot is not the one that binds it.
    if (Time::frameCount == bindingFrame_) return;
    // The first control pressed in the frame decides and the rest are ignored.
    for (const Control& control : Input::ControlsDown()) {
      const Cell cell = cells.at(static_cast<size_t>(bindingCell_));
      // Cleared before Refresh, which would otherwise go on drawing "..." in the cell. The wait
      // ends even when Bind refuses the control, so the player has to choose the slot again to
      // retry.
      bindingCell_ = -1;
      // Escape is caught before Bind, so it cancels the wait and cannot be bound from this screen.
      if (control == "Escape") {
        Say(kBindCancelled);
      } else if (std::optional<std::string> why = settings::Bind(cell.action, cell.slot, control)) {
        Say(*why + ".");
      } else {
        Say(Upper(settings::Of(cell.action).name) + " now plays on " + ControlText(control) + ".");
      }
      Refresh();
      return;
    }
    return;
  }
  // Going back (Esc, Backspace, pad B) is the focus scopes' of the screen and its panels.
}

}  // namespace arrowsong
