#include "scenes/settings_scene.hpp"

#include <tuple>

#include "art/art.hpp"
#include "menus/menu_manager.hpp"
#include "menus/menu_widgets.hpp"
#include "menus/settings_menu.hpp"

namespace arrowsong {
namespace {

using settings::Id;

constexpr Color kRowFace = Color::Rgb(0x2f6fd6);
constexpr Color kPanelColor{0.08f, 0.06f, 0.16f, 0.94f};
constexpr float kRowTop = 850, kRowPitch = 43;
// A row's controls, a little shorter than the pitch.
constexpr float kRowControlHeight = 40;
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

Button* MakeStepButton(Scene& s, Transform* c, const std::string& name, const char* label, float x,
                       float y, SettingsMenu* menu, Id id, int delta) {
  Button* b = MakeButton(s, c, name, label, {0, 0}, {x, y}, {52, kRowControlHeight}, kRowFace);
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
  menu->values[id] = Ref<Text>(value);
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
  Button* b = MakeButton(s, c, name + "Toggle", "", {0, 0}, {kValueX, y}, {140, kRowControlHeight},
                         kRowFace);
  b->onClick.Add(std::move(onPress));
  return b->transform().Find("Label")->gameObject()->GetComponent<Text>();
}

// Two switches side by side under one name.
void MakeTogglePairRow(Scene& s, Transform* c, SettingsMenu* menu, Id left, Id right,
                       const std::string& name, const char* label, float y) {
  MakeRowLabel(s, c, name, label, y);
  constexpr float kHalf = 76, kWidth = 146;
  for (const auto& [id, x, part] :
       {std::tuple{left, kValueX - kHalf, "Left"}, std::tuple{right, kValueX + kHalf, "Right"}}) {
    Button* b = MakeButton(s, c, name + part + "Toggle", "", {0, 0}, {x, y},
                           {kWidth, kRowControlHeight}, kRowFace);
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

GameObject* MakePanel(Scene& s, Transform* c, const char* name) {
  GameObject* p = MakeImage(s, c, name, {0.5f, 0.5f}, {0, 0}, {0, 0}, nullptr, kPanelColor);
  p->GetComponent<RectTransform>()->Stretch();
  p->SetActive(false);
  return p;
}

void MakePreview(Scene& s, Transform* c, SettingsMenu* menu) {
  constexpr float kWidth = 300, kHeight = 130;
  GameObject* box = MakeImage(s, c, "Preview", {0.5f, 0}, {0, 202}, {kWidth, kHeight}, nullptr,
                              Color{0, 0, 0, 0.45f});
  box->GetComponent<Image>()->raycastTarget = false;
  auto* preview = box->AddComponent<ScrollPreview>();
  preview->receptorY = -kHeight / 2 + 30;
  preview->topY = kHeight / 2 - 22;
  for (int lane = 0; lane < 4; ++lane) {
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
  for (int lane = 0; lane < 4; ++lane) preview->laneSprites.push_back(art::Note(lane));
  MakeText(s, &box->transform, "PreviewLabel", "PREVIEW", {0.5f, 1}, {0, -14}, {200, 24}, 18);
  menu->preview = Ref<ScrollPreview>(preview);
}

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
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    Text* name = MakeText(s, p, upper + "Label", upper, {0, 0}, {70, y}, {110, 50}, 24);
    name->bold = true;
    name->alignment = TextAlign::Left;
    // Pause has one key and one pad button: they sit in the first key and first pad columns.
    for (int slot = 0; slot < a.keySlots + a.padSlots; ++slot) {
      const int col = slot < a.keySlots ? slot : 2 + (slot - a.keySlots);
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

  float y = kRowTop;
  auto next = [&] {
    const float at = y;
    y -= kRowPitch;
    return at;
  };
  MakeNumberRow(s, c, menu, Id::MusicVolume, "Music", "MUSIC", next(), false);
  MakeNumberRow(s, c, menu, Id::EffectsVolume, "Effects", "EFFECTS", next(), false);
  MakeToggleRow(s, c, menu, Id::HitSound, "HitSound", "HIT SOUND", next());
  MakeNumberRow(s, c, menu, Id::AudioOffsetMs, "AudioOffset", "AUDIO OFFSET", next(), true);
  MakeNumberRow(s, c, menu, Id::VisualOffsetMs, "VisualOffset", "VISUAL OFFSET", next(), true);
  MakeNumberRow(s, c, menu, Id::ScrollSpeed, "ScrollSpeed", "SCROLL SPEED", next(), false);
  MakeToggleRow(s, c, menu, Id::GhostTapping, "GhostTapping", "GHOST TAPPING", next());
  MakeTogglePairRow(s, c, menu, Id::Mirror, Id::Shuffle, "LaneMods", "LANES", next());
  MakeToggleRow(s, c, menu, Id::Fullscreen, "Fullscreen", "FULLSCREEN", next());
  MakeToggleRow(s, c, menu, Id::Vsync, "Vsync", "VSYNC", next());
  MakeToggleRow(s, c, menu, Id::ShowFps, "ShowFps", "SHOW FPS", next());
  MakeToggleRow(s, c, menu, Id::HitErrorBar, "HitErrorBar", "HIT ERROR BAR", next());
  MakeNumberRow(s, c, menu, Id::LaneCover, "LaneCover", "LANE COVER", next(), true);
  menu->consentValue = Ref<Text>(MakeSwitchRow(s, c, "Consent", "AD CONSENT", next(),
                                               Binding(menu, &SettingsMenu::ToggleConsent)));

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
  canvas->AddComponent<FocusScope>()->BackIsClickOf(back);

  // Panels last, so they cover the list.
  MakeKeysPanel(s, c, menu);
  MakeConfirmPanel(s, c, menu);
  // While the keys panel is open its message shows above it.
  message->transform().SetAsLastSibling();
}

}  // namespace

void RegisterSettingsScene() { SceneManager::Register(kSettingsScene, BuildSettingsScene); }

}  // namespace arrowsong
