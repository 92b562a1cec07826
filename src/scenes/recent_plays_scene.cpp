/*
 * Builds a fixed list of ten buttons for past plays, with a message line and a BACK button under
 * it. The rows are made blank and inactive; RecentPlaysMenu receives their buttons and texts, and
 * is the one called when a row is clicked.
 */
#include "scenes/recent_plays_scene.hpp"

#include "art/art.hpp"
#include "menus/menu_widgets.hpp"
#include "menus/recent_plays_menu.hpp"

namespace arrowsong {
namespace {

constexpr int kRows = 10;
constexpr float kRowTop = 800, kRowPitch = 66;
constexpr Vec2 kRowSize{500, 60};
constexpr Color kRowFace = Color::Rgb(0x2f6fd6);

void BuildRecentPlaysScene(Scene& s) {
  AudioSource* click = MakeClickAudio(s);
  auto* menu = s.CreateObject("RecentPlaysMenu")->AddComponent<RecentPlaysMenu>();
  menu->clickAudio = click;

  GameObject* canvas = MakeCanvas(s);
  Transform* c = &canvas->transform;
  MakeBackground(s, c, art::Backdrop(2));
  MakeImage(s, c, "Shade", {0.5f, 0.5f}, {0, 0}, {0, 0}, nullptr, Color{0, 0, 0, 0.45f})
      ->GetComponent<RectTransform>()
      ->Stretch();
  c->Find("Shade")->gameObject()->GetComponent<Image>()->raycastTarget = false;
  MakeText(s, c, "Title", "RECENT PLAYS", {0.5f, 1}, {0, -50}, {480, 70}, 44)->bold = true;
  MakeText(s, c, "Hint", "Tap a play to watch it again.", {0.5f, 1}, {0, -100}, {480, 30}, 20);

  std::vector<Ref<Button>> order;
  // Row centres fall from 800 by 66, so row 9 is at 206 and its lower edge at 176, just above the
  // message, whose top is at 170. More rows or a larger pitch would run into it.
  for (int i = 0; i < kRows; ++i) {
    const std::string name = "Play" + std::to_string(i);
    Button* b =
        MakeButton(s, c, name, "", {0.5f, 0}, {0, kRowTop - i * kRowPitch}, kRowSize, kRowFace);
    b->onClick.Add(Binding(menu, [i](Component& m) { static_cast<RecentPlaysMenu&>(m).Watch(i); }));
    Transform* bt = &b->gameObject()->transform;
    Text* title = MakeText(s, bt, "Song", "", {0.5f, 0.5f}, {0, 12}, {480, 28}, 20);
    title->bold = true;
    Text* detail = MakeText(s, bt, "Detail", "", {0.5f, 0.5f}, {0, -14}, {480, 24}, 16);
    detail->color = Color::Rgb(0xdcd6f4);
    // Pushed in loop order so that rows[i] belongs to the button that calls Watch(i); the two must
    // keep the same numbering.
    menu->rows.push_back({Ref<Button>(b), Ref<Text>(title), Ref<Text>(detail)});
    order.push_back(Ref<Button>(b));
    b->gameObject()->SetActive(false);
  }
  Text* message = MakeText(s, c, "Message", "", {0.5f, 0}, {0, 140}, {500, 60}, 20);
  message->color = Color::Rgb(0xffe28a);
  menu->message = Ref<Text>(message);

  Button* back =
      MakeButton(s, c, "BackButton", "BACK", {0.5f, 0}, {0, 60}, {200, 66}, Color::Rgb(0x555555));
  back->onClick.Add(Binding(menu, &RecentPlaysMenu::Back));
  auto* focus = canvas->AddComponent<FocusScope>();
  // The candidates are given in row order, so the topmost row comes first.
  focus->MainIsFirstOf(order);
  focus->BackIsClickOf(back);
}

}  // namespace

void RegisterRecentPlaysScene() {
  SceneManager::Register(kRecentPlaysScene, BuildRecentPlaysScene);
}

}  // namespace arrowsong
