// The catalogue the scenes play: every state name, clip shape and picture the game relies on.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "art/art.hpp"

namespace arrowsong::art {
namespace {

// Checks the picture catalogue by its data alone: the animation states and where they lead, the
// size and content of painted pixels, the shape and colour of the notes, and the text on covers.
// This helper holds the rules for one-shot clips: present, not looping, followed by idle, at least
// two frames, under one second. Its ASSERT leaves only the helper, so the calling loop goes on to
// the next state. Pixel tests read packed words with alpha in the top byte, then red, green and
// blue. The cover test reads the song cards built beside the binary.
void ExpectReturnsToIdle(const AnimatorController& c, const std::string& state) {
  const AnimationClip* clip = c.Find(state);
  ASSERT_NE(clip, nullptr) << c.name << " lacks \"" << state << "\"";
  EXPECT_FALSE(clip->loop) << c.name << " " << state;
  EXPECT_EQ(clip->next, "idle") << c.name << " " << state;
  EXPECT_GE(clip->frames.size(), 2u) << c.name << " " << state << " is a clip, not a still";
  EXPECT_LT(clip->length(), 1.0f) << c.name << " " << state << " is short";
}

TEST(ArtCatalogue, EveryStateTheGamePlaysExistsAndEndsBackAtIdle) {
  // Used in two ways: the player's states are composed from them, such as "BF NOTE LEFT MISS",
  // while an opponent's state is the bare word.
  const char* directions[] = {"LEFT", "DOWN", "UP", "RIGHT"};
  const auto player = PlayerCharacter();
  for (const char* d : directions) {
    ExpectReturnsToIdle(*player, std::string("BF NOTE ") + d);
    ExpectReturnsToIdle(*player, std::string("BF NOTE ") + d + " MISS");
  }
  for (int week = 0; week <= 5; ++week)
    for (const char* d : directions) ExpectReturnsToIdle(*Opponent(week), d);
  for (int lane = 0; lane < 4; ++lane) {
    const std::string n = LaneName(lane);
    ExpectReturnsToIdle(*Receptor(lane), n + " press");
    ExpectReturnsToIdle(*Receptor(lane), n + " confirm");
    ExpectReturnsToIdle(*Juicy(lane), "JUICY");
    // The hold state is the exception to the helper's rules, since it must loop, so it is checked
    // by hand. With 0 as second argument the function names that state; with 1 it names idle.
    const AnimationClip* hold = Receptor(lane)->Find(ReceptorStateFor(lane, 0));
    ASSERT_NE(hold, nullptr);
    EXPECT_TRUE(hold->loop) << "the hold look lasts as long as the hold";
    EXPECT_EQ(ReceptorStateFor(lane, 1), "idle");
  }
  for (const auto& c : {PlayerCharacter(), Companion(), Opponent(0), Opponent(5), Receptor(0),
                        Juicy(0), LaneButton(0), TopArrow(0), LoadingSpinner()}) {
    // One-shot clips name idle as their next state, so a controller without it would have nowhere
    // to return to.
    EXPECT_EQ(c->defaultState, "idle") << c->name;
    ASSERT_NE(c->Find("idle"), nullptr) << c->name;
  }
  for (const auto& c : {PlayerCharacter(), Companion(), Opponent(3)})
    EXPECT_GE(c->Find("idle")->frames.size(), 2u) << c->name << " bobs while idle";
  EXPECT_NE(Opponent(1), Opponent(2)) << "each week has its own opponent";
  // Week 6 lies just past the six opponents tested above and gives the same controller as week 0.
  // Because the results of two separate calls compare equal, the controller must be shared and not
  // built anew.
  EXPECT_EQ(Opponent(6), Opponent(0));
}

// The renderer uploads a picture at its declared size; a painter that made another size would
// read past its pixels or draw stretched.
TEST(ArtCatalogue, EveryPicturePaintsAtItsDeclaredSize) {
  // Everything is gathered into one list first, so stills, icons, backdrops and every animation
  // frame pass through the same checks below.
  std::vector<Sprite> sprites = {Panel(),
                                 ButtonFace(),
                                 BarBack(),
                                 BarFill(),
                                 ConsentPanel(),
                                 ResultsPanel(true),
                                 ResultsPanel(false),
                                 PausePanel(),
                                 LoadingPanel(),
                                 MenuBackground(),
                                 TitleLogo(),
                                 SongLogo("Some Song"),
                                 Judgement("perfect"),
                                 Judgement("good"),
                                 Judgement("bad")};
  for (const char* icon : {"pause", "back", "lock", "coin", "next", "replay", "home", "ad"})
    sprites.push_back(Icon(icon));
  for (int week = 0; week <= 5; ++week) {
    sprites.push_back(Backdrop(week));
    sprites.push_back(WeekCircle(week));
  }
  for (const auto& c : {PlayerCharacter(), Companion(), Opponent(4), Receptor(1), Juicy(2),
                        LaneButton(3), TopArrow(0), LoadingSpinner()})
    for (const AnimationClip& clip : c->states)
      for (const Sprite& s : clip.frames) sprites.push_back(s);
  for (const Sprite& s : sprites) {
    ASSERT_TRUE(s);
    const Image32& img = s->pixels();
    EXPECT_EQ(img.width, s->width) << s->name;
    EXPECT_EQ(img.height, s->height) << s->name;
    // Widened to size_t before multiplying, so the product is not computed in int. A picture with
    // correct dimensions but too few pixels would still be read past its end, which makes this
    // check separate from the two above.
    ASSERT_EQ(img.pixels.size(), static_cast<size_t>(s->width) * s->height) << s->name;
    // Pictures one pixel wide are held to their size but not to the blankness check.
    if (s->width > 1) {
      bool anyVisible = false;
      // The top byte is alpha, so one pixel that is not fully transparent is enough.
      for (uint32_t p : img.pixels) anyVisible |= (p >> 24) > 0;
      EXPECT_TRUE(anyVisible) << s->name << " is blank";
    }
  }
}

// Each lane's note is its own colour and points its own way: across the arrow, the coloured fill
// near its tip is narrow and near its tail (the shaft) wide. The grey rim and ink around it are
// left out of the count.
TEST(ArtCatalogue, NotesPointTheirLanesWayInTheirLanesColour) {
  const int want[4][2] = {{-1, 0}, {0, 1}, {0, -1}, {1, 0}};  // picture rows run down
  for (int lane = 0; lane < 4; ++lane) {
    SCOPED_TRACE(LaneName(lane));
    const Image32& img = Note(lane)->pixels();
    // Adds up the coloured ink in a band 38 to 50 pixels from the centre, towards the tip for sign
    // 1 and the tail for -1. The dot product measures distance along the arrow: in lane 0, which
    // points left, a pixel 40 to the left of centre gives +40 and falls in the tip band.
    auto inkInBand = [&](int sign) {
      double ink = 0;
      for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
          const double along = (x + 0.5 - img.width / 2.0) * want[lane][0] +
                               (y + 0.5 - img.height / 2.0) * want[lane][1];
          const uint32_t p = img.pixels[static_cast<size_t>(y) * img.width + x];
          const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
          // Colour is told from grey by the gap between the strongest and weakest channel: (200,
          // 200, 200) has a gap of 0 and is skipped, (255, 80, 40) has 215 and counts.
          const bool fill = std::max({r, g, b}) - std::min({r, g, b}) > 60;
          // Weighted by alpha, so a half-transparent edge pixel adds about half as much as a solid
          // one.
          if (along * sign >= 38 && along * sign < 50 && fill) ink += (p >> 24) / 255.0;
        }
      return ink;
    };
    // With 100 units of ink in the tail band, the tip band must hold fewer than 70. An arrow drawn
    // backwards would swap the two sums and fail.
    EXPECT_LT(inkInBand(1), inkInBand(-1) * 0.7);
    const uint32_t centre =
        img.pixels[static_cast<size_t>(img.height / 2) * img.width + img.width / 2];
    const Color c = LaneColor(lane);
    // The tolerance of 0.2 is 51 steps out of 255, which leaves room for shading at the centre
    // while still tying the note to its lane's colour.
    EXPECT_NEAR(((centre >> 16) & 0xff) / 255.0, c.r, 0.2);
    EXPECT_NEAR(((centre >> 8) & 0xff) / 255.0, c.g, 0.2);
    EXPECT_NEAR((centre & 0xff) / 255.0, c.b, 0.2);
  }
}

TEST(ArtCatalogue, MissPosesAreTintedCopiesOfTheSings) {
  const auto player = PlayerCharacter();
  const Image32& sing = player->Find("BF NOTE UP")->frames[0]->pixels();
  const Image32& miss = player->Find("BF NOTE UP MISS")->frames[0]->pixels();
  ASSERT_EQ(sing.pixels.size(), miss.pixels.size());
  size_t differing = 0;
  for (size_t i = 0; i < sing.pixels.size(); ++i) differing += sing.pixels[i] != miss.pixels[i];
  // Asks for more than a twentieth of the pixels to differ: in a picture of 10000 pixels, over
  // 500. Equal sizes were asserted first, because the loop indexes both pictures together.
  EXPECT_GT(differing, sing.pixels.size() / 20);
  EXPECT_NE(player->Find("BF NOTE UP")->frames[0], player->Find("BF NOTE DOWN")->frames[0]);
}

TEST(ArtCatalogue, UnknownNamesAreErrorsAndNamedPicturesAreShared) {
  // A misspelt name must throw instead of quietly giving a blank or default picture.
  EXPECT_THROW(Judgement("great"), std::out_of_range);
  EXPECT_THROW(Icon("settings"), std::out_of_range);
  EXPECT_EQ(SongLogo("Tutorial"), SongLogo("Tutorial")) << "one texture per logo";
  // Compares the pixels and not the sprites, so two titles must really look different and not
  // merely be separate objects.
  EXPECT_NE(SongLogo("Tutorial")->pixels().pixels, SongLogo("Fresh")->pixels().pixels);
}

}  // namespace
}  // namespace arrowsong::art

namespace arrowsong::art {
namespace {

// A cover writes the name the card shows, word for word: from the built catalogue's cards, the
// logo's path name (no spaces) gives back the display name, and no line cuts a word.
TEST(ArtCatalogue, CoversWriteTheShownNameInWholeWords) {
  const std::filesystem::path cards =
      std::filesystem::path(ARROWSONG_BINARY).parent_path() / "assets" / "Freeplay";
  int checked = 0;
  // Cards are numbered from 1 and the loop stops at the first missing number, so a gap would hide
  // all later cards. The count checked after the loop guards against that and against an absent
  // directory.
  for (int i = 1; std::filesystem::exists(cards / (std::to_string(i) + ".json")); ++i) {
    std::ifstream in(cards / (std::to_string(i) + ".json"));
    const auto card = nlohmann::json::parse(in);
    // Cuts the six characters of the folder prefix, so "Logos/SaltwaterStatic" becomes
    // "SaltwaterStatic".
    const std::string logo = card.at("playerLogos").get<std::string>().substr(6);  // "Logos/"
    std::string shown = card.at("songNames").get<std::string>();
    // The cast to unsigned char is required: toupper is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<std::string> lines = CoverLines(logo);
    std::string joined;
    // Joining with single spaces exposes a word cut across lines: "SALT" and "WATER" would give
    // "SALT WATER", which no longer matches the shown name.
    for (const std::string& l : lines) joined += (joined.empty() ? "" : " ") + l;
    EXPECT_EQ(joined, shown) << logo;
    EXPECT_LE(lines.size(), 3u) << logo;
    ++checked;
  }
  EXPECT_GE(checked, 18);
  // A two-word name makes two lines of whole words, a one-word name one line.
  EXPECT_EQ(CoverLines("SaltwaterStatic"), (std::vector<std::string>{"SALTWATER", "STATIC"}));
  EXPECT_EQ(CoverLines("Lanternfly"), (std::vector<std::string>{"LANTERNFLY"}));
  EXPECT_EQ(CoverLines("tin_parade"), (std::vector<std::string>{"TIN", "PARADE"}));
}

}  // namespace
}  // namespace arrowsong::art
