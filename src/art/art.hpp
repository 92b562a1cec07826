#pragma once
// The game's look, drawn by code: every sprite and animation controller the scenes use.
// Lanes are 0 left, 1 down, 2 up, 3 right.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/animator.hpp"
#include "platform/core/math.hpp"
#include "platform/core/sprite.hpp"

namespace arrowsong::art {

Color LaneColor(int lane);
const char* LaneName(int lane);  // "left", "down", "up", "right"

// Gameplay.
Sprite Note(int lane);
// Receptor: states "idle", "<lane> press", "<lane> confirm" and "<lane> hold" (the look while a
// hold note is held); float "motionT" (0 while a hold is held, 1 at release) picks the hold look.
std::shared_ptr<const AnimatorController> Receptor(int lane);
// The receptor state for a "motionT" value: "<lane> hold" while held (0), else "idle".
std::string ReceptorStateFor(int lane, float motionT);
// Hit effect over a receptor: states "idle" (nothing shown) and "JUICY".
std::shared_ptr<const AnimatorController> Juicy(int lane);
// On-screen lane button: bool "IsPressed".
std::shared_ptr<const AnimatorController> LaneButton(int lane);
// Top-row arrow: bool "IsConfirmed".
std::shared_ptr<const AnimatorController> TopArrow(int lane);
// Judgement pop-up pictures: "perfect", "good", "bad", and "miss" for a miss.
Sprite Judgement(std::string_view word);
// A dark disc a little wider than a note, drawn under it so it reads over any stage.
Sprite NoteShade();
// A white ring of light the size of a note, tinted by the judgement it lights a receptor for.
Sprite ReceptorGlow();
// The ribbon behind a hold note: colours from head to tail, and its width as a fraction of the
// note's width.
struct TrailLook {
  Color startColor, endColor;
  float widthOfNote;
};
TrailLook HoldTrail(int lane);
// A hold's colour once it has been let go of: greyed and faint.
Color DroppedHold(Color c);
// The dark column behind a lane's fall path, 2.8 playfield units wide; stretch it to its height.
Sprite LaneColumn();

// Characters. Player: "idle", "BF NOTE LEFT" .. "BF NOTE RIGHT", "BF NOTE LEFT MISS" ..; every
// sing or miss returns to idle. Opponent of a week: "idle", "LEFT", "DOWN", "UP", "RIGHT".
std::shared_ptr<const AnimatorController> PlayerCharacter();
std::shared_ptr<const AnimatorController> Companion();
std::shared_ptr<const AnimatorController> Opponent(int week);
Sprite Backdrop(int week);
// Everything a song's stage of `week` draws, as animations to make ready ahead of it: first one
// of the pictures its first frame shows (the backdrop, the lanes, the characters as they stand),
// then every frame of its characters and lane effects.
std::vector<std::shared_ptr<const AnimatorController>> StagePictures(int week);
Sprite WeekCircle(int week);
// A free-play song's logo, by the name in its card's resource path ("Logos/<name>").
Sprite SongLogo(const std::string& name);
// The lines a logo writes: the name's words in capitals (a capital after a small letter starts a
// word, so "SaltwaterStatic" reads "SALTWATER STATIC"), whole, on one to three lines.
std::vector<std::string> CoverLines(const std::string& name);

// A song's cover: a small scene in its week's colours, shaped by the title, with the title across
// its foot (the top corners stay free for a lock or a badge).
Sprite SongCover(const std::string& title, int week);

// UI skin.
// Panel and ButtonFace are sliced pictures (they carry a border); ButtonFace is grey, for tinting.
Sprite Panel();
Sprite ButtonFace();
// The story menu's difficulty dial, marked E, N and H at the pointer's angles for them, and its
// pointer, a needle turning about the picture's centre (0 degrees points up).
inline constexpr float kDialNormal = 0, kDialEasy = 60, kDialHard = -60;
Sprite DifficultyDial();
Sprite DialPointer();
Sprite BarBack();
Sprite BarFill();
Sprite Icon(
    std::string_view name);  // "pause", "back", "lock", "coin", "next", "replay", "home", "ad"
// A pressed control's flash, played once when its animator is switched on: state "press", which
// settles in "pressed" (the plain button face again).
std::shared_ptr<const AnimatorController> ButtonPress();
// Whole panels and screens (portrait, drawn at the reference resolution's scale).
Sprite ConsentPanel();
// A results card, sliced: its header and rim keep their size however tall the card is laid out.
Sprite ResultsPanel(bool win);
// The grade as a medallion, its letter in the game's display lettering.
Sprite GradeBadge(std::string_view grade);
// A judged press on a timing graph: when it came on the song clock, how far off (negative early),
// and its judgement's place in the table (0 perfect, 1 good, 2 bad).
struct TimingDot {
  double pressSeconds = 0;
  double errorSeconds = 0;
  int rank = 0;
};
Color JudgementColor(int rank);
// The timing graph: the song's time left to right over `songSeconds`, the error top (early) to
// bottom (late) over the hit window, on the judgement bands. A dot of kTimingDotRadius pixels per
// press in its judgement's colour, centred on TimingGraphSpot.
inline constexpr int kTimingGraphWidth = 340, kTimingGraphHeight = 120;
inline constexpr float kTimingGraphPad = 6, kTimingDotRadius = 2.6f;
Vec2 TimingGraphSpot(double pressSeconds, double errorSeconds, double songSeconds);
Sprite TimingGraph(const std::vector<TimingDot>& dots, double songSeconds);
// How the errors spread: a bar per twentieth of the hit window, early at the top as on the graph,
// each as long as its share of the presses; the same height as the graph, to sit beside it.
inline constexpr int kHistogramWidth = 110, kHistogramBins = 20;
Sprite ErrorHistogram(const std::vector<TimingDot>& dots);
Sprite PausePanel();
// The practice scrubber: the song left to right over `songSeconds`, a bar per bin as tall as its
// share of the busiest bin's notes; the loop [loopA, loopB) shaded when loopB > loopA, and the
// start as a bright line (seconds). Painted per change, not cached.
inline constexpr int kDensityWidth = 480, kDensityHeight = 140;
inline constexpr float kDensityPad = 8;
Sprite NoteDensity(const std::vector<int>& bins, double songSeconds, double start, double loopA,
                   double loopB);
// The pause panel going away: "close" dims the panel once, then it rests as itself in "idle".
std::shared_ptr<const AnimatorController> PausePanelClose();
Sprite LoadingPanel();
Sprite MenuBackground();
Sprite TitleLogo();
// The loading panel's turning disc: a looping "idle".
std::shared_ptr<const AnimatorController> LoadingSpinner();

// Menus. The title's start text: "idle" and the one-shot "mainmenutextclick". The full-screen
// transition panel: "cover", played when the panel's controller is enabled. A chosen control's
// image: "pressed", likewise.
std::shared_ptr<const AnimatorController> StartText();
std::shared_ptr<const AnimatorController> TransitionPanel();
std::shared_ptr<const AnimatorController> PressedControl();

// The home-screen icon, size x size and opaque: the four lane arrows on the game's dark purple,
// kept inside the middle 80% so a launcher's round or squircle mask never cuts them.
Image32 AppIcon(int size);

// Registers sprite resources ("Logos/..."), so content assets can name them by path.
void RegisterArtResources();

}  // namespace arrowsong::art
