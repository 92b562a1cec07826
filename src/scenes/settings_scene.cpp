/*
 * Builds the settings screen: a column of rows, a scroll preview, a bottom strip of buttons and
 * three panels that cover it. The rows are first queued as functions, because two of them are
 * conditional and the spacing can be worked out only from the final count; then rowHeight is set
 * and the queue is run from top to bottom. Clicks go to SettingsMenu's methods, and the changing
 * value texts are handed to it, either in values under their Id or in a field of their own. The
 * panels start inactive.
 */
#include "scenes/settings_scene.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

#include "art/art.hpp"
#include "menus/menu_manager.hpp"
#include "menus/menu_widgets.hpp"
#include "menus/settings_menu.hpp"
#include "menus/text_scroller.hpp"

namespace arrowsong {
namespace {

using settings::Id;

constexpr Color kRowFace = Color::Rgb(0x2f6fd6);
constexpr Color kPanelColor{0.08f, 0.06f, 0.16f, 0.94f};
// The rows share the room between these two heights, 46 units apart at most.
constexpr float kRowTop = 850, kRowBottom = 298, kMaxRowPitch = 46;
// A row's name starts at x 16 and may run to 196, short of the coarse minus button, whose left
// edge is at 370 - 136 - 26 = 208.
constexpr float kLabelX = 16, kLabelWidth = 180;
// Columns of a row: the value in the middle, coarse and fine steps either side of it.
constexpr float kValueX = 370, kFineX = 78, kCoarseX = 136;

// A row of the list: its name on the left, its value, and what changes it.
Text* MakeRowLabel(Scene& s, Transform* c, const std::string& name, const char* label, float y) {
  Text* t = MakeText(s, c, name + "Label", label, {0, 0}, {kLabelX + kLabelWidth / 2, y},
                     {kLabelWidth, 50}, 20);
  t->alignment = TextAlign::Left;
  t->bold = true;
  return t;
}

// How tall a row's controls are: the rows' pitch less a gap, so a finger's tap always finds the
// row it meant.
float rowHeight = kMaxRowPitch;

// Adds one button that calls Step with a signed delta. The id and the delta are copied into the
// binding because it runs after this call has returned. The height is read from rowHeight now, so
// a later change to it does not alter a button already made.
Button* MakeStepButton(Scene& s, Transform* c, const std::string& name, const char* label, float x,
                       float y, SettingsMenu* menu, Id id, int delta) {
  Button* b = MakeButton(s, c, name, label, {0, 0}, {x, y}, {52, rowHeight}, kRowFace);
  b->onClick.Add(
      Binding(menu, [id, delta](Component& m) { static_cast<SettingsMenu&>(m).Step(id, delta); }));
  return b;
}

// [-] value [+], or with `fine` [-10][-1] value [+1][+10].
void MakeNumberRow(Scene& s, Transform* c, SettingsMenu* menu, Id id, const std::string& name,
                   const char* label, float y, bool fine) {
  MakeRowLabel(s, c, name, label, y);
  Text* value = MakeText(s, c, name + "Value", "", {0, 0}, {kValueX, y}, {104, 50}, 26);
  value->bold = true;
  // There is one entry per Id, so a second row for the same Id would take it over and leave the
  // first row's text unknown to the menu.
  menu->values[id] = Ref<Text>(value);
  // The value is 104 wide, from 318 to 422. The fine buttons, 52 wide and 78 either side, reach
  // exactly to its edges (370 - 78 + 26 = 318), and the coarse ones stop 6 units short of the fine
  // ones.
  if (fine) {
    MakeStepButton(s, c, name + "Minus10", "-10", kValueX - kCoarseX, y, menu, id, -10);
    MakeStepButton(s, c, name + "Minus", "-1", kValueX - kFineX, y, menu, id, -1);
    MakeStepButton(s, c, name + "Plus", "+1", kValueX + kFineX, y, menu, id, 1);
    MakeStepButton(s, c, name + "Plus10", "+10", kValueX + kCoarseX, y, menu, id, 10);
  } else {
    MakeStepButton(s, c, name + "Minus", "-", kValueX - kFineX, y, menu, id, -1);
    MakeStepButton(s, c, name + "Plus", "+", kValueX + kFineX, y, menu, id, 1);
  }
}

// A row whose value is a control that changes it; returns the value's label.
Text* MakeSwitchRow(Scene& s, Transform* c, const std::string& name, const char* label, float y,
                    Binding onPress) {
  MakeRowLabel(s, c, name, label, y);
  // The button's own label doubles as the value text, so the caption is blank here and the label
  // is what the caller gets back to store or fill.
  Button* b =
      MakeButton(s, c, name + "Toggle", "", {0, 0}, {kValueX, y}, {140, rowHeight}, kRowFace);
  b->onClick.Add(std::move(onPress));
  return b->transform().Find("Label")->gameObject()->GetComponent<Text>();
}

// Two switches side by side under one name.
void MakeTogglePairRow(Scene& s, Transform* c, SettingsMenu* menu, Id left, Id right,
                       const std::string& name, const char* label, float y) {
  MakeRowLabel(s, c, name, label, y);
  // Centres at 294 and 446 with a width of 146 give 221 to 367 and 373 to 519, a gap of 6 between
  // the switches.
  constexpr float kHalf = 76, kWidth = 146;
  for (const auto& [which, x, part] :
       {std::tuple{left, kValueX - kHalf, "Left"}, std::tuple{right, kValueX + kHalf, "Right"}}) {
    const Id id = which;  // a structured binding cannot be captured by every compiler we build with
    Button* b =
        MakeButton(s, c, name + part + "Toggle", "", {0, 0}, {x, y}, {kWidth, rowHeight}, kRowFace);
    b->onClick.Add(Binding(menu, [id](Component& m) { static_cast<SettingsMenu&>(m).Toggle(id); }));
    Text* value = b->transform().Find("Label")->gameObject()->GetComponent<Text>();
    value->fontSize = 18;
    menu->values[id] = Ref<Text>(value);
  }
}

void MakeToggleRow(Scene& s, Transform* c, SettingsMenu* menu, Id id, const std::string& name,
                   const char* label, float y) {
  menu->values[id] = Ref<Text>(MakeSwitchRow(
      s, c, name, label, y,
      Binding(menu, [id](Component& m) { static_cast<SettingsMenu&>(m).Toggle(id); })));
}

// Makes a full-screen cover and leaves it inactive, so it can be filled without showing. The zero
// size does not matter, as Stretch fits the panel to its parent. Unlike the shade's, its image is
// left able to take presses, so that taps do not reach the list beneath.
GameObject* MakePanel(Scene& s, Transform* c, const char* name) {
  GameObject* p = MakeImage(s, c, name, {0.5f, 0.5f}, {0, 0}, {0, 0}, nullptr, kPanelColor);
  p->GetComponent<RectTransform>()->Stretch();
  p->SetActive(false);
  return p;
}

// Makes a small model of the playfield: four faint receptors near the bottom and a pool of twelve
// notes that start inactive. ScrollPreview is given the lane positions, the notes and the lane
// sprites to work with. The box, receptors and notes take no presses.
void MakePreview(Scene& s, Transform* c, SettingsMenu* menu) {
  constexpr float kWidth = 300, kHeight = 130;
  GameObject* box = MakeImage(s, c, "Preview", {0.5f, 0}, {0, 202}, {kWidth, kHeight}, nullptr,
                              Color{0, 0, 0, 0.45f});
  box->GetComponent<Image>()->raycastTarget = false;
  auto* preview = box->AddComponent<ScrollPreview>();
  preview->receptorY = -kHeight / 2 + 30;
  preview->topY = kHeight / 2 - 22;
  for (int lane = 0; lane < 4; ++lane) {
    // The centre of the lane's quarter of the box is -150 + 37.5 + lane * 75, which gives -112.5,
    // -37.5, 37.5 and 112.5.
    const float x = -kWidth / 2 + kWidth / 8 + lane * kWidth / 4;
    preview->laneX.push_back(x);
    GameObject* r =
        MakeImage(s, &box->transform, std::string("Receptor") + art::LaneName(lane), {0.5f, 0.5f},
                  {x, preview->receptorY}, {44, 44}, art::Note(lane), Color{1, 1, 1, 0.35f});
    r->GetComponent<Image>()->raycastTarget = false;
    r->GetComponent<Image>()->preserveAspect = true;
  }
  for (int i = 0; i < 12; ++i) {
    GameObject* n = MakeImage(s, &box->transform, "Note" + std::to_string(i), {0.5f, 0.5f}, {0, 0},
                              {44, 44}, art::Note(i % 4));
    n->GetComponent<Image>()->raycastTarget = false;
    n->GetComponent<Image>()->preserveAspect = true;
    n->SetActive(false);
    preview->notes.push_back(Ref<GameObject>(n));
  }
  // Filled in lane order, like laneX, so one lane number indexes both.
  for (int lane = 0; lane < 4; ++lane) preview->laneSprites.push_back(art::Note(lane));
  MakeText(s, &box->transform, "PreviewLabel", "PREVIEW", {0.5f, 1}, {0, -14}, {200, 24}, 18);
  menu->preview = Ref<ScrollPreview>(preview);
}

// Makes the key-binding table, with one line per action and up to four cells across, and records
// the cells in the menu in the order they are made.
void MakeKeysPanel(Scene& s, Transform* c, SettingsMenu* menu) {
  GameObject* panel = MakePanel(s, c, "KeysPanel");
  Transform* p = &panel->transform;
  MakeText(s, p, "Title", "KEYS", {0.5f, 1}, {0, -60}, {400, 70}, 44)->bold = true;
  const char* heads[] = {"KEY 1", "KEY 2", "PAD 1", "PAD 2"};
  constexpr float kColX[] = {170, 270, 370, 470}, kTop = 760, kPitch = 80;
  for (int col = 0; col < 4; ++col)
    MakeText(s, p, std::string("Head") + std::to_string(col), heads[col], {0, 0},
             {kColX[col], kTop + 50}, {100, 30}, 20)
        ->bold = true;
  int row = 0;
  for (const settings::ActionInfo& a : settings::Actions()) {
    const float y = kTop - row * kPitch;
    std::string upper(a.name);
    // toupper is undefined for negative values other than EOF, and a plain char can be negative,
    // hence the cast to unsigned char.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    Text* name = MakeText(s, p, upper + "Label", upper, {0, 0}, {70, y}, {110, 50}, 24);
    name->bold = true;
    name->alignment = TextAlign::Left;
    // Pause has one key and one pad button: they sit in the first key and first pad columns.
    for (int slot = 0; slot < a.keySlots + a.padSlots; ++slot) {
      // Key slots count from column 0 and pad slots from column 2. Two of each fill columns 0 to
      // 3; with one of each, slot 0 goes to column 0 and slot 1 to 2 + (1 - 1) = 2. More than two
      // of either would overlap another cell or run past kColX.
      const int col = slot < a.keySlots ? slot : 2 + (slot - a.keySlots);
      // The size before the push is the index this cell will have, so nothing may be added to
      // cells between here and the push_back below.
      const int index = static_cast<int>(menu->cells.size());
      Button* b = MakeButton(s, p, upper + "Slot" + std::to_string(slot), "", {0, 0},
                             {kColX[col], y}, {94, 56}, kRowFace);
      Text* label = b->transform().Find("Label")->gameObject()->GetComponent<Text>();
      label->fontSize = 18;
      b->onClick.Add(Binding(
          menu, [index](Component& m) { static_cast<SettingsMenu&>(m).StartBinding(index); }));
      menu->cells.push_back({a.action, slot, Ref<Text>(label)});
    }
    ++row;
  }
  Text* hint = MakeText(s, p, "Hint",
                        "Two keys and two pad buttons play each lane. A control plays one "
                        "lane only.",
                        {0.5f, 0}, {0, 200}, {480, 60}, 20);
  hint->color = Color{1, 1, 1, 0.8f};
  Button* done =
      MakeButton(s, p, "DoneButton", "DONE", {0.5f, 0}, {0, 60}, {200, 70}, Color::Rgb(0x555555));
  done->onClick.Add(Binding(menu, &SettingsMenu::CloseKeys));
  menu->keysPanel = Ref<GameObject>(panel);
  auto* focus = panel->AddComponent<FocusScope>();
  focus->BackIsClickOf(done);
  // The press that binds a cell is the player's, not the focus's.
  focus->held = [menu = Ref<SettingsMenu>(menu)] { return menu && menu->binding(); };
}

void MakeConfirmPanel(Scene& s, Transform* c, SettingsMenu* menu) {
  GameObject* panel = MakePanel(s, c, "ConfirmPanel");
  Transform* p = &panel->transform;
  MakeText(s, p, "Question", SettingsMenu::kAskDefaults, {0.5f, 0.5f}, {0, 80}, {440, 120}, 32)
      ->bold = true;
  MakeButton(s, p, "YesButton", "RESTORE", {0.5f, 0.5f}, {-110, -40}, {190, 80},
             Color::Rgb(0xc0392b))
      ->onClick.Add(Binding(menu, &SettingsMenu::ConfirmDefaults));
  Button* keep = MakeButton(s, p, "NoButton", "KEEP", {0.5f, 0.5f}, {110, -40}, {190, 80},
                            Color::Rgb(0x555555));
  keep->onClick.Add(Binding(menu, &SettingsMenu::CancelDefaults));
  menu->confirmPanel = Ref<GameObject>(panel);
  // Keeping is the safe answer: it has the focus, and going back keeps.
  auto* focus = panel->AddComponent<FocusScope>();
  focus->MainIsFirstOf({Ref<Button>(keep)});
  focus->BackIsClickOf(keep);
}

// The licences, a screenful at a time, on a panel over the list.
void MakeAboutPanel(Scene& s, Transform* c, SettingsMenu* menu) {
  constexpr int kRows = 30;
  // The page is centred at x 255 and y 490 and covers 20 to 490 across and 160 to 820 up, room for
  // exactly 30 lines of 22 units. kTop is its upper edge, so a change to kRows or kLine moves only
  // the lower one.
  constexpr float kLine = 22, kWidth = 470, kTop = 820;
  GameObject* panel = MakePanel(s, c, "AboutPanel");
  Transform* p = &panel->transform;
  MakeText(s, p, "Title", "ABOUT", {0.5f, 1}, {0, -60}, {400, 70}, 44)->bold = true;
  // The page that scrolls: it takes the presses (a drag, the wheel) over the whole text.
  GameObject* page = MakeImage(s, p, "Text", {0, 0}, {20 + kWidth / 2, kTop - kRows * kLine / 2},
                               {kWidth, kRows * kLine}, nullptr, Color{0, 0, 0, 0.25f});
  auto* scroller = page->AddComponent<TextScroller>();
  scroller->lineHeight = kLine;
  for (int i = 0; i < kRows; ++i) {
    Text* row = MakeText(s, &page->transform, "Line" + std::to_string(i), "", {0, 1},
                         {kWidth / 2 + 8, -kLine / 2 - i * kLine}, {kWidth - 16, kLine}, 15);
    row->alignment = TextAlign::Left;
    scroller->rows.push_back(Ref<Text>(row));
  }
  GameObject* track = MakeImage(s, p, "Track", {0, 0}, {20 + kWidth + 16, kTop - kRows * kLine / 2},
                                {10, kRows * kLine}, nullptr, Color{1, 1, 1, 0.15f});
  track->GetComponent<Image>()->raycastTarget = false;
  GameObject* thumb = MakeImage(s, &track->transform, "Thumb", {0.5f, 0.5f}, {0, 0},
                                {10, kRows * kLine}, nullptr, Color::Rgb(0xffe28a));
  thumb->GetComponent<Image>()->raycastTarget = false;
  scroller->thumb = Ref<RectTransform>(thumb->GetComponent<RectTransform>());
  scroller->trackHeight = kRows * kLine;
  Text* hint = MakeText(s, p, "Hint", "Drag, scroll or hold UP and DOWN to read on.", {0.5f, 0},
                        {0, 130}, {480, 30}, 18);
  hint->color = Color{1, 1, 1, 0.7f};
  Button* close =
      MakeButton(s, p, "CloseButton", "CLOSE", {0.5f, 0}, {0, 60}, {200, 70}, Color::Rgb(0x555555));
  close->onClick.Add(Binding(menu, &SettingsMenu::CloseAbout));
  menu->aboutPanel = Ref<GameObject>(panel);
  menu->aboutText = Ref<TextScroller>(scroller);
  auto* focus = panel->AddComponent<FocusScope>();
  focus->BackIsClickOf(close);
}

void BuildSettingsScene(Scene& s) {
  MenuManager* mm = MakeMenuManager(s);
  auto* menu = s.CreateObject("SettingsMenu")->AddComponent<SettingsMenu>();
  menu->clickAudio = mm->clickAudio;

  GameObject* canvas = MakeCanvas(s);
  Transform* c = &canvas->transform;
  MakeBackground(s, c, art::Backdrop(1));
  MakeImage(s, c, "Shade", {0.5f, 0.5f}, {0, 0}, {0, 0}, nullptr, Color{0, 0, 0, 0.35f})
      ->GetComponent<RectTransform>()
      ->Stretch();
  c->Find("Shade")->gameObject()->GetComponent<Image>()->raycastTarget = false;
  MakeText(s, c, "Title", "SETTINGS", {0.5f, 1}, {0, -50}, {400, 70}, 48)->bold = true;

  // Each row is made once the rows' pitch is known.
  std::vector<std::function<void(float y)>> rows;
  auto number = [&](Id id, const char* name, const char* label, bool fine) {
    // The queued function runs after this lambda has returned, so its arguments are captured by
    // copy. The scene is captured by reference, which holds because the queue is run before
    // BuildSettingsScene ends.
    rows.push_back([=, &s](float y) { MakeNumberRow(s, c, menu, id, name, label, y, fine); });
  };
  auto toggle = [&](Id id, const char* name, const char* label) {
    rows.push_back([=, &s](float y) { MakeToggleRow(s, c, menu, id, name, label, y); });
  };
  number(Id::MusicVolume, "Music", "MUSIC", false);
  number(Id::EffectsVolume, "Effects", "EFFECTS", false);
  toggle(Id::HitSound, "HitSound", "HIT SOUND");
  toggle(Id::Haptics, "Haptics", "HAPTICS");
  number(Id::AudioOffsetMs, "AudioOffset", "AUDIO OFFSET", true);
  number(Id::VisualOffsetMs, "VisualOffset", "VISUAL OFFSET", true);
  number(Id::ScrollSpeed, "ScrollSpeed", "SCROLL SPEED", false);
  toggle(Id::GhostTapping, "GhostTapping", "GHOST TAPPING");
  rows.push_back([&s, c, menu](float y) {
    MakeTogglePairRow(s, c, menu, Id::Mirror, Id::Shuffle, "LaneMods", "LANES", y);
  });
  toggle(Id::Fullscreen, "Fullscreen", "FULLSCREEN");
  toggle(Id::Vsync, "Vsync", "VSYNC");
  toggle(Id::ShowFps, "ShowFps", "SHOW FPS");
  // Only where the screen can draw fewer pixels than it shows (a browser's canvas).
  if (settings::Offered(Id::RenderScale)) {
    rows.push_back([&s, c, menu](float y) {
      // Set only when the row exists; elsewhere the menu's reference stays as it was constructed,
      // so code that uses it must allow for an empty one.
      menu->renderScaleValue = Ref<Text>(MakeSwitchRow(
          s, c, "RenderScale", "RENDER SCALE", y, Binding(menu, &SettingsMenu::CycleRenderScale)));
    });
  }
  toggle(Id::HitErrorBar, "HitErrorBar", "HIT ERROR BAR");
  number(Id::LaneCover, "LaneCover", "LANE COVER", true);
  rows.push_back([&s, c, menu](float y) {
    menu->consentValue = Ref<Text>(MakeSwitchRow(s, c, "Consent", "AD CONSENT", y,
                                                 Binding(menu, &SettingsMenu::ToggleConsent)));
  });
  // Only where songs are fetched as they are first played: every song kept for play offline.
  if (SettingsMenu::songDownload) {
    rows.push_back([&s, c, menu](float y) {
      menu->downloadValue = Ref<Text>(MakeSwitchRow(
          s, c, "Download", "OFFLINE SONGS", y, Binding(menu, &SettingsMenu::DownloadAllSongs)));
    });
  }
  rows.push_back([&s, c, menu](float y) {
    MakeSwitchRow(s, c, "About", "ABOUT", y, Binding(menu, &SettingsMenu::OpenAbout))->text =
        "LICENCES";
  });
  // Sixteen rows are always queued and two more may be, so the divisor is never zero. With 16 the
  // pitch is 552 / 15 = 36.8; with 18 it is 552 / 17, about 32.5. The cap of 46 would take effect
  // with fewer than 13 rows, and the list would then end above kRowBottom.
  const float pitch = std::min(kMaxRowPitch, (kRowTop - kRowBottom) / (rows.size() - 1));
  // Must be set before the rows are run, since they read it as they make their buttons. A pitch of
  // 36.8 gives floor(34.8) = 34, which leaves at least 2 units between neighbours.
  rowHeight = std::floor(std::min(kMaxRowPitch, pitch - 2));
  // When the pitch is not capped the last row lands on kRowBottom: 850 - 15 * 36.8 = 298.
  for (size_t i = 0; i < rows.size(); ++i) rows[i](kRowTop - i * pitch);

  MakePreview(s, c, menu);

  Text* message = MakeText(s, c, "Message", "", {0.5f, 0}, {0, 125}, {500, 40}, 22);
  message->color = Color::Rgb(0xffe28a);
  menu->message = Ref<Text>(message);
  Text* tip =
      MakeText(s, c, "PracticeTip", SettingsMenu::kPracticeTip, {0.5f, 0}, {0, 118}, {500, 44}, 16);
  tip->color = Color::Rgb(0x7fd4ff);
  menu->tip = Ref<Text>(tip);

  constexpr Color kGrey = Color::Rgb(0x555555);
  MakeButton(s, c, "KeysButton", "KEYS", {0, 0}, {75, 60}, {125, 66}, kRowFace)
      ->onClick.Add(Binding(menu, &SettingsMenu::OpenKeys));
  MakeButton(s, c, "CalibrateButton", "CALIBRATE", {0, 0}, {205, 60}, {125, 66}, kRowFace)
      ->onClick.Add(Binding(menu, &SettingsMenu::Calibrate));
  MakeButton(s, c, "DefaultsButton", "DEFAULTS", {0, 0}, {335, 60}, {125, 66}, Color::Rgb(0xc0392b))
      ->onClick.Add(Binding(menu, &SettingsMenu::AskDefaults));
  Button* back = MakeButton(s, c, "BackButton", "BACK", {0, 0}, {465, 60}, {125, 66}, kGrey);
  back->onClick.Add(Binding(menu, &SettingsMenu::Back));
  // This scope belongs to the list; each panel has one of its own, with its own way back.
  canvas->AddComponent<FocusScope>()->BackIsClickOf(back);

  // Panels last, so they cover the list.
  MakeKeysPanel(s, c, menu);
  MakeConfirmPanel(s, c, menu);
  MakeAboutPanel(s, c, menu);
  // While the keys panel is open its message shows above it.
  message->transform().SetAsLastSibling();
}

}  // namespace

void RegisterSettingsScene() { SceneManager::Register(kSettingsScene, BuildSettingsScene); }

}  // namespace arrowsong
