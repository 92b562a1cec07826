// The free play menu: its first-run prices, card states, unlocking by coins and by a rewarded ad,
// playing a card, and scrolling the list.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <regex>

#include "art/art.hpp"
#include "content/content_assets.hpp"
#include "content/player_songs.hpp"
#include "content/resource_paths.hpp"
#include "content/song_reader.hpp"
#include "gameplay/game_manager.hpp"
#include "menu_fixture.hpp"
#include "menus/audio_control.hpp"
#include "menus/free_play_menu_manager.hpp"
#include "menus/free_play_song_container.hpp"
#include "menus/my_songs_menu.hpp"
#include "menus/song_list_scroller.hpp"
#include "menus/song_preview.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/input.hpp"
#include "platform/core/prewarm.hpp"
#include "platform/data/resources.hpp"

namespace arrowsong {
namespace {

constexpr const char* kContent = "Canvas/List/Content/";

class FreePlayMenuTest : public MenuRun {
 protected:
  // Card objects carry their song's name, so a path is built from it: "Lanternfly" with "Unlock"
  // gives "Canvas/List/Content/Lanternfly/Unlock". With no part it is the path of the card itself,
  // without a trailing slash.
  static std::string CardPath(const std::string& song, const std::string& part = "") {
    return kContent + song + (part.empty() ? "" : "/" + part);
  }
  bool CardShows(const std::string& song, const std::string& part) const {
    return Shown(CardPath(song, part));
  }
  // Looked up again at each call, so it stays right after a scene is reopened. Do not keep the
  // reference across Open.
  FreePlayMenuManager& Menu() { return h->Get<FreePlayMenuManager>("FreePlayMenuManager"); }
  SongListScroller& Scroller() { return h->Get<SongListScroller>("Canvas/List"); }
  // Scrolls with the wheel until the card's centre is on the screen below the header.
  void ScrollToCard(const std::string& song) {
    // The count is bounded so that a card that cannot be brought into view fails the test instead
    // of hanging it.
    for (int i = 0; i < 40; ++i) {
      const Vec2 p = h->ScreenPointOf(CardPath(song));
      // Screen y grows upwards. The accepted band runs from 80 to 740 (960 less 220); a card at or
      // below 80 needs a wheel step of -1, which raises the list, and one too high needs +1.
      if (p.y > 80 && p.y < 960 - 220) return;
      Input::QueueScroll(p.y <= 80 ? -1.0f : 1.0f);
      h->Frames(1);
    }
    // FAIL only returns from this helper. The calling test goes on, so a click after a failed
    // scroll may report further failures.
    FAIL() << "could not scroll to " << song;
  }
};

TEST_F(FreePlayMenuTest, FirstVisitCopiesPricesLocksEverySongAndOffersWhatTheBalanceAffords) {
  Boot();
  Open(kFreePlayModeScene);
  EXPECT_EQ(Prefs::GetInt(keys::kRunForFirstTime), 1);
  EXPECT_EQ(TextAt("Canvas/Header/Coins"), "1000");
  EXPECT_FALSE(Shown(CardPath("Card"))) << "the template is hidden once the cards are built";
  const auto& songs = Menu().listSongs;
  ASSERT_EQ(songs.size(), 18u);
  // Goes down to the first child and back up to get a pointer to the content's own transform, so
  // the content must have at least one child.
  Transform* content = h->Find("Canvas/List/Content")->transform.GetChild(0)->parent();
  for (size_t i = 0; i < songs.size(); ++i) {
    const FreePlaySong& song = songs[i];
    SCOPED_TRACE(song.songNames);
    EXPECT_EQ(song.songNames,
              Resources::Load<FreePlaySong>(paths::FreePlayCard(static_cast<int>(i)))->songNames);
    // The cards begin at child 1, so song 0 is child 1 and song 17 is child 18.
    EXPECT_EQ(content->GetChild(static_cast<int>(i) + 1)->gameObject()->name, song.songNames)
        << "list order";
    EXPECT_EQ(Prefs::GetInt(keys::SongPriceKey(song.songNames)), song.price);
    EXPECT_EQ(Prefs::GetInt(keys::SongUnlockedKey(song.songNames)), 0);
    EXPECT_EQ(TextAt(CardPath(song.songNames, "Name")), song.songNames);
    // A card holds an object named after its place in the list and one named after its week, such
    // as "4" and "1" for Velvet Alarm. Where the two numbers are equal, one object meets both
    // checks.
    EXPECT_TRUE(h->Find(CardPath(song.songNames, std::to_string(i))));
    EXPECT_TRUE(h->Find(CardPath(song.songNames, std::to_string(song.week))));
    // Strictly greater, so a price of 999 would be offered and one of 1000 is not. Just one of the
    // two buttons shows, and the price is read from that one.
    const bool affordable = 1000 > song.price;
    EXPECT_EQ(CardShows(song.songNames, "Unlock"), affordable);
    EXPECT_EQ(CardShows(song.songNames, "OUT OF COINS"), !affordable);
    EXPECT_EQ(TextAt(CardPath(song.songNames, affordable ? "Unlock/Price" : "OUT OF COINS/Price")),
              std::to_string(song.price));
    EXPECT_TRUE(CardShows(song.songNames, "Try 1 Time"));
    EXPECT_TRUE(CardShows(song.songNames, "Lock"));
    EXPECT_FALSE(CardShows(song.songNames, "Play"));
  }
  EXPECT_FALSE(CardShows("Kettle Storm", "Unlock"))
      << "a balance equal to the price is out of coins";
}

TEST_F(FreePlayMenuTest, EachCardShowsTheBestOfItsSong) {
  // Accuracy is stored in hundredths of a percent, so 9925 reads 99.25%. The number in the key is
  // the difficulty: cards open on normal, 0, so a score stored under 2 leaves Lanternfly's line at
  // "BEST -".
  Boot({{"best/Paper Comet/0/score", "4200"},
        {"best/Paper Comet/0/accuracy", "9925"},
        {"best/Paper Comet/0/combo", "31"},
        {"best/Lanternfly/2/score", "9000"}});  // story hard: not free play's
  Open(kFreePlayModeScene);
  EXPECT_EQ(TextAt(CardPath("Paper Comet", "Best")), "BEST 4200  99.25%  COMBO 31");
  EXPECT_EQ(TextAt(CardPath("Lanternfly", "Best")), "BEST -");
}

TEST_F(FreePlayMenuTest, UnlockingTakesTheStoredPriceAtOnceAndOpensTheCard) {
  // The asset says 25; the copy made at the first run says 40, and that is what is taken.
  Boot({{keys::kGdprSet, "1"},
        {keys::kCoins, "1000"},
        {keys::kRunForFirstTime, "1"},
        {keys::SongPriceKey("Lanternfly"), "40"}});
  // The first-run mark is already set to 1, so opening the menu does not copy the asset's 25 over
  // the stored 40.
  Open(kFreePlayModeScene);
  EXPECT_EQ(TextAt(CardPath("Lanternfly", "Unlock/Price")), "25");
  h->Click(CardPath("Lanternfly", "Unlock"));
  // 1000 less the stored 40 is 960; taking the 25 on the label would have left 975.
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 960);
  EXPECT_EQ(Prefs::GetInt(keys::SongUnlockedKey("Lanternfly")), 1);
  EXPECT_TRUE(CardShows("Lanternfly", "Play"));
  EXPECT_FALSE(CardShows("Lanternfly", "Unlock"));
  EXPECT_FALSE(CardShows("Lanternfly", "Try 1 Time"));
  EXPECT_FALSE(CardShows("Lanternfly", "Lock")) << "an unlocked card shows no lock";
  // The stored balance is checked straight after the click, but the header is given a second to
  // catch up with it.
  h->Seconds(1);
  EXPECT_EQ(TextAt("Canvas/Header/Coins"), "960");

  // Leaving and coming back builds the cards again, so the open card now comes from what was
  // stored and not from the click.
  Open(kGameModesScene);
  Open(kFreePlayModeScene);
  EXPECT_FALSE(CardShows("Lanternfly", "Lock"));
  EXPECT_TRUE(CardShows("Lanternfly", "Play"));
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 960) << "prices are copied once";
}

TEST_F(FreePlayMenuTest, AnOfferLeftStandingByAnEarlierUnlockTakesNothingAndTurnsOutOfCoins) {
  Boot();
  Open(kFreePlayModeScene);
  ScrollToCard("Neon Sparrow");
  h->Click(CardPath("Neon Sparrow", "Unlock"));
  // Neon Sparrow costs 900, which leaves 100 of the 1000, too little for Ember Relay at 800.
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 100);
  ScrollToCard("Ember Relay");
  ASSERT_TRUE(CardShows("Ember Relay", "Unlock")) << "other cards are not refreshed";
  // The press checks the balance as it is now, not as it was when the button was shown. On a
  // refusal the card changes over to its out-of-coins button with the same price.
  h->Click(CardPath("Ember Relay", "Unlock"));
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 100) << "the balance never goes below what it covers";
  EXPECT_EQ(Prefs::GetInt(keys::SongUnlockedKey("Ember Relay")), 0);
  EXPECT_FALSE(CardShows("Ember Relay", "Unlock"));
  EXPECT_TRUE(CardShows("Ember Relay", "OUT OF COINS"));
  EXPECT_EQ(TextAt(CardPath("Ember Relay", "OUT OF COINS/Price")), "800");
  EXPECT_FALSE(CardShows("Ember Relay", "Play"));
}

TEST_F(FreePlayMenuTest, ARewardedAdUnlocksTheSongOfTheLastRequestWithoutCoins) {
  Boot();
  Open(kFreePlayModeScene);
  // The ad has to be ready before the press, because a press with none ready does nothing.
  WaitForRewardedAd();
  ScrollToCard("Starling Riot");
  // Queued ahead of the press, so that the ad this press shows is the one that ends in a reward.
  AdNetwork::Get().QueueOutcome(AdOutcome::Reward);
  h->Click(CardPath("Starling Riot", "Try 1 Time"));
  // The name of the requested song is kept here while the ad runs, and the reward then unlocks
  // that song.
  EXPECT_EQ(Menu().txt, "Starling Riot");
  WatchAd();
  EXPECT_EQ(Prefs::GetInt(keys::SongUnlockedKey("Starling Riot")), 1);
  EXPECT_EQ(Prefs::GetInt(keys::kCoins), 1000);
  EXPECT_TRUE(CardShows("Starling Riot", "Play"));
  EXPECT_FALSE(CardShows("Starling Riot", "Unlock"));
  EXPECT_FALSE(CardShows("Starling Riot", "Try 1 Time"));
  EXPECT_FALSE(CardShows("Starling Riot", "OUT OF COINS"));
  EXPECT_FALSE(CardShows("Starling Riot", "Lock"));
}

TEST_F(FreePlayMenuTest, WithNoAdReadyTryingChangesNothing) {
  // Set before Boot, so that no ad has been loaded by the time the card is pressed.
  adSettings.fillRate = 0;
  Boot();
  Open(kFreePlayModeScene);
  h->Click(CardPath("Lanternfly", "Try 1 Time"));
  // Waits before checking, so an unlock that came late would be caught too.
  h->Seconds(3);
  EXPECT_EQ(Prefs::GetInt(keys::SongUnlockedKey("Lanternfly")), 0);
  EXPECT_TRUE(CardShows("Lanternfly", "Try 1 Time"));
  EXPECT_FALSE(CardShows("Lanternfly", "Play"));
}

TEST_F(FreePlayMenuTest,
       PlayWritesTheChoiceShowsLoadingAfterSixTenthsAndLoadsTheSongAfterOnePointSix) {
  // Starts from a stored difficulty of 2, so that the 0 read after PLAY must have been written by
  // the press.
  Boot({{keys::kGdprSet, "1"}, {keys::kCoins, "1000"}, {keys::kDiff, "2"}});
  Open(kFreePlayModeScene);
  ScrollToCard("Velvet Alarm");
  h->Click(CardPath("Velvet Alarm", "Unlock"));
  h->Click(CardPath("Velvet Alarm", "Play"));
  // The week is the card's own, while the song number is its place in the list: Velvet Alarm is
  // card 4 and belongs to week 1.
  EXPECT_EQ(Prefs::GetInt(keys::kWeek), 1);
  EXPECT_EQ(Prefs::GetInt(keys::kDiff), 0) << "a card plays the normal chart unless told";
  EXPECT_EQ(Prefs::GetString(keys::kGameMode), modes::kFreePlay);
  EXPECT_EQ(Prefs::GetInt(keys::kFreePlaySong), 4);
  EXPECT_TRUE(h->Get<Animator>("Canvas/Panel").enabled()) << "the background transition";
  EXPECT_TRUE(h->Get<Animator>(CardPath("Velvet Alarm", "Play")).enabled());
  // The waits add up to 0.55, 0.65, 1.55 and 1.65 seconds, so each check falls 0.05 seconds before
  // or after the 0.6 and 1.6 second marks. Changing either delay means moving these waits with it.
  h->Seconds(0.55);
  EXPECT_FALSE(Shown("Canvas/LoadingPanel"));
  h->Seconds(0.1);
  EXPECT_TRUE(Shown("Canvas/LoadingPanel"));
  h->Seconds(0.9);
  EXPECT_EQ(h->ActiveScene(), kFreePlayModeScene);
  h->Seconds(0.1);
  EXPECT_EQ(h->ActiveScene(), kGameplayScene);
}

TEST_F(FreePlayMenuTest, EveryCardOffersThreeDifficultiesWithTheirNotesAndPlaysTheChosenChart) {
  Boot({{keys::kGdprSet, "1"},
        {keys::kCoins, "1000"},
        {"best/Velvet Alarm/2/score", "7700"},
        {"best/Velvet Alarm/2/accuracy", "8800"}});
  Open(kFreePlayModeScene);
  // In a raw string the escapes reach the regex itself, which matches them as the two UTF-8 bytes
  // of a middle dot. A text such as "2:05  ·  140 BPM" fits, with two spaces on either side of the
  // dot.
  const std::regex lengthAndTempo(R"(\d+:\d\d  \xc2\xb7  \d+ BPM)");
  for (const FreePlaySong& song : Menu().listSongs) {
    SCOPED_TRACE(song.songNames);
    EXPECT_TRUE(std::regex_match(TextAt(CardPath(song.songNames, "Details")), lengthAndTempo))
        << TextAt(CardPath(song.songNames, "Details"));
    // Indexed by the difficulty's value, not by the loop's order: normal is 0 and hard is 2.
    int notes[3] = {};
    for (int d : kDiffsEasyFirst) {
      const std::string& shown =
          TextAt(CardPath(song.songNames, DifficultyControlName(d) + "/Notes"));
      // Fatal, because std::stoi throws on an empty string.
      ASSERT_FALSE(shown.empty());
      notes[d] = std::stoi(shown);
    }
    // The generated charts thin out towards easy.
    EXPECT_LT(notes[kDiffEasy], notes[kDiffNormal]);
    EXPECT_LT(notes[kDiffNormal], notes[kDiffHard]);
  }
  ScrollToCard("Velvet Alarm");
  h->Click(CardPath("Velvet Alarm", "Unlock"));
  EXPECT_EQ(TextAt(CardPath("Velvet Alarm", "Best")), "BEST -") << "on normal, nothing yet";
  h->Click(CardPath("Velvet Alarm", "Hard"));
  // No combo was stored for this chart, and a missing part of a best reads as 0. The line shows
  // because there is a score.
  EXPECT_EQ(TextAt(CardPath("Velvet Alarm", "Best")), "BEST 7700  88.00%  COMBO 0");
  // Read before PLAY, since the card is gone once the song's scene has loaded.
  const int hardNotes = std::stoi(TextAt(CardPath("Velvet Alarm", "Hard/Notes")));
  h->Click(CardPath("Velvet Alarm", "Play"));
  EXPECT_EQ(Prefs::GetInt(keys::kDiff), kDiffHard);
  // The instance is tested first because it is null until the song's scene exists. The wait covers
  // both the loading delay and the song's start.
  ASSERT_TRUE(h->RunUntil(
      [] { return GameManager::instance && GameManager::instance->flow().started; }, 8));
  const GameManager& gm = *GameManager::instance;
  EXPECT_EQ(gm.choice.diff, kDiffHard);
  EXPECT_EQ(gm.scorer().totalArrows, hardNotes) << "the hard chart is the one played";
  const std::string chart = gm.songReader->jsonFile->name;
  // "-hard" is five characters long, so the chart's name must have at least that many for the cut
  // to be valid.
  EXPECT_EQ(chart.substr(chart.size() - 5), "-hard") << chart;
}

// From the press on PLAY to the song, the song's stage is painted a little each frame, so the
// song's first frame does not paint it all at once.
TEST_F(FreePlayMenuTest, FromThePressOnPlayTheSongsStageIsPaintedAhead) {
  Boot({{keys::kGdprSet, "1"}, {keys::kCoins, "1000"}});
  Open(kFreePlayModeScene);
  ScrollToCard("Velvet Alarm");
  h->Click(CardPath("Velvet Alarm", "Unlock"));
  // -1 stands for a card that was not found. The fatal check below stops the test before such a
  // week is used to pick pictures.
  int week = -1;
  for (const FreePlaySong& song : Menu().listSongs)
    if (song.songNames == "Velvet Alarm") week = song.week;
  ASSERT_GE(week, 0);
  EXPECT_FALSE(Menu().gameObject()->GetComponent<PicturesAhead>()) << "nothing before a press";
  h->Click(CardPath("Velvet Alarm", "Play"));
  const auto* ahead = Menu().gameObject()->GetComponent<PicturesAhead>();
  ASSERT_TRUE(ahead);
  EXPECT_TRUE(Menu().gameObject()->activeInHierarchy());
  // Fatal, because the next line takes the first entry, and front on an empty vector is undefined.
  ASSERT_FALSE(ahead->animations.empty());
  const auto& first = ahead->animations.front()->states.at(0).frames;
  EXPECT_EQ(first.front(), art::Backdrop(week)) << "the biggest picture first";
  // This compares shared pointers, not pictures. It holds only while the art functions hand out
  // the same controller on repeated calls; an equal copy would not be found.
  const auto has = [&](const std::shared_ptr<const AnimatorController>& c) {
    return std::find(ahead->animations.begin(), ahead->animations.end(), c) !=
           ahead->animations.end();
  };
  EXPECT_TRUE(has(art::Opponent(week)));
  EXPECT_TRUE(has(art::PlayerCharacter()));
  EXPECT_TRUE(has(art::Receptor(0)) && has(art::LaneButton(3)));
}

// The rate under PLAY: 0.05 a press, 0.5x to 2.0x, the same on every card and on the songs of the
// songs folder, with the bests made at it; a locked card has none; PLAY starts the song at it.
TEST_F(FreePlayMenuTest, TheRateControlsPickTheRateEverySongPlaysAtWithItsBests) {
  // A best made at another rate has the rate in percent in its key, so 1.5x is "rate150". At 1.0x
  // the key has no rate part.
  Boot({{keys::kGdprSet, "1"},
        {keys::kCoins, "1000"},
        {"best/Velvet Alarm/0/score", "7700"},
        {"best/Velvet Alarm/0/rate150/score", "5100"},
        {"best/Velvet Alarm/0/rate150/accuracy", "9000"}});
  Open(kFreePlayModeScene);
  ScrollToCard("Velvet Alarm");
  EXPECT_FALSE(CardShows("Velvet Alarm", "Rate")) << "locked: nothing to play";
  h->Click(CardPath("Velvet Alarm", "Unlock"));
  ASSERT_TRUE(CardShows("Velvet Alarm", "Rate"));
  EXPECT_EQ(TextAt(CardPath("Velvet Alarm", "Rate/Value")), "1.0x");
  EXPECT_EQ(TextAt(CardPath("Velvet Alarm", "Best")), "BEST 7700  0.00%  COMBO 0");
  // Ten presses of 0.05 bring 1.0 down to 0.5, and the last two must change nothing.
  for (int i = 0; i < 12; ++i) h->Click(CardPath("Velvet Alarm", "Rate/Slower"));
  EXPECT_EQ(TextAt(CardPath("Velvet Alarm", "Rate/Value")), "0.5x") << "held at the slowest";
  EXPECT_EQ(TextAt(CardPath("Velvet Alarm", "Best")), "BEST -");
  // Five presses up give 0.5 + 0.25 = 0.75. Had the two extra presses below the limit been
  // counted, this would read 0.65.
  for (int i = 0; i < 5; ++i) h->Click(CardPath("Velvet Alarm", "Rate/Faster"));
  EXPECT_EQ(TextAt(CardPath("Velvet Alarm", "Rate/Value")), "0.75x");
  // Fifteen more presses add 0.75 and reach 1.5, the rate the second set of bests was stored
  // under.
  for (int i = 0; i < 15; ++i) h->Click(CardPath("Velvet Alarm", "Rate/Faster"));
  EXPECT_EQ(TextAt(CardPath("Velvet Alarm", "Rate/Value")), "1.5x");
  EXPECT_EQ(TextAt(CardPath("Velvet Alarm", "Best")), "BEST 5100  90.00%  COMBO 0");
  for (const FreePlaySong& song : Menu().listSongs)
    if (song.unavailable.empty())
      EXPECT_EQ(TextAt(CardPath(song.songNames, "Rate/Value")), "1.5x") << song.songNames;
  h->Click(CardPath("Velvet Alarm", "Play"));
  ASSERT_TRUE(h->RunUntil(
      [] { return GameManager::instance && GameManager::instance->flow().started; }, 8));
  const GameManager& gm = *GameManager::instance;
  // Compared exactly on purpose. 0.05 has no exact binary form, so adding it up press by press
  // could drift off 1.5; the choice, the music and the clock must all hold 1.5 itself.
  EXPECT_EQ(gm.choice.options.rate, 1.5);
  EXPECT_EQ(gm.instMusic->speed, 1.5);
  EXPECT_EQ(gm.clock().rate(), 1.5);
}

TEST_F(FreePlayMenuTest, AFocusedOrPressedCardPlaysAStretchOfItsOwnSongOverQuietMenuMusic) {
  Boot({{keys::kGdprSet, "1"}, {keys::kCoins, "1000"}});
  // This reference is taken before the menu is opened and used after, so the menu music's source
  // has to outlive the change of scene.
  AudioSource& music = *AudioControl::instance->GetComponent<AudioSource>();
  const float musicVolume = music.volume;
  ASSERT_GT(musicVolume, 0);
  Open(kFreePlayModeScene);
  auto& preview = h->Get<SongPreview>("SongPreview");
  const auto all = Resources::Load<AllFreePlaySongs>(paths::kAllFreePlaySongs);
  const auto instOf = [&](int card) {
    // Tries the listed path with ".ogg" added and then as it stands. The result is dereferenced
    // unchecked, so a card with no music file must not be asked for here.
    return *Resources::Resolve(all->listInst.at(static_cast<size_t>(card)).path, {".ogg", ""});
  };
  // The first card has the focus: its song is previewed.
  EXPECT_EQ(preview.wanted(), instOf(0));
  // The wanted song changes as soon as the focus does, but playing starts later, so the test waits
  // for it.
  ASSERT_TRUE(h->RunUntil([&] { return preview.playing(); }, 10));
  EXPECT_EQ(music.volume, 0) << "the menu music is held quiet under the preview";
  // The stretch is the song's own music from a third of the way in, faded at both ends.
  const auto song = AudioClip::LoadFile(instOf(0));
  const AudioClip& clip = *preview.source->clip;
  EXPECT_NEAR(clip.length(), SongPreview::kSeconds, 0.01);
  // Seconds times the sample rate gives a frame number: a third of a 90 second song at 44100 Hz
  // starts at frame 1323000.
  const int64_t from =
      static_cast<int64_t>(song->length() * SongPreview::kStartShare * song->sampleRate);
  // Samples of the channels are interleaved, so a frame number is multiplied by the channel count:
  // frame 500 of a stereo clip begins at sample 1000. The middle lies clear of both fades, so it
  // can be compared exactly.
  const size_t middle = static_cast<size_t>(clip.frames() / 2) * clip.channels;
  EXPECT_EQ(clip.samples[middle], song->ReadFrames(from + clip.frames() / 2, 1)[0]);
  EXPECT_EQ(clip.samples[0], 0) << "faded in";

  // Pressing another card's difficulty previews that song instead.
  h->Click(CardPath("Paper Comet", "Hard"));
  // Paper Comet is still locked here, so a preview does not depend on the song being unlocked.
  EXPECT_EQ(preview.wanted(), instOf(1));
  ASSERT_TRUE(h->RunUntil([&] { return preview.playing(); }, 10));
  // Playing a song stops the preview and gives the menu music its volume back.
  h->Click(CardPath("Paper Comet", "Unlock"));
  h->Click(CardPath("Paper Comet", "Play"));
  EXPECT_FALSE(preview.playing());
  EXPECT_EQ(music.volume, musicVolume);
}

// Checks the cutting on its own, with no scene. A stretch that would run past the end starts
// earlier instead: 3 seconds asked for from 9.5 in a 10 second song begin at 7.0, so the last
// sample is still the song's last.
TEST(SongPreviewTest, TheStretchIsCutFromTheSongFadedAndKeptInsideIt) {
  std::vector<float> ramp(1000);
  // The value of a sample tells its place, so a cut from the wrong spot shows up at once. 1000
  // samples at 100 Hz make a 10 second song.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 1000;
  const auto song = AudioClip::FromSamples("ramp", 100, 1, ramp);
  // At 100 Hz this starts at frame 200, is 300 frames long and fades over 50 at either end. Sample
  // 25 is half way up the fade, 0.225 * 0.5 = 0.1125, and sample 150 is plain 0.35.
  const auto cut = PreviewExcerpt(*song, 2.0, 3.0, 0.5);
  ASSERT_EQ(cut->frames(), 300);
  EXPECT_EQ(cut->samples[0], 0);
  EXPECT_FLOAT_EQ(cut->samples[150], ramp[350]) << "from two seconds in, unfaded in the middle";
  EXPECT_FLOAT_EQ(cut->samples[25], ramp[225] * 0.5f) << "half way up the fade in";
  EXPECT_EQ(cut->samples[299], 0) << "faded out";
  // Asked for past the end, it ends with the song; longer than the song, it is the whole song.
  EXPECT_FLOAT_EQ(PreviewExcerpt(*song, 9.5, 3.0, 0)->samples[299], ramp[999]);
  // 30 seconds are asked of a 10 second song, so the cut is its 1000 frames.
  EXPECT_EQ(PreviewExcerpt(*song, 0, 30.0, 0)->frames(), 1000);
}

TEST_F(FreePlayMenuTest, TheListScrollsByWheelAndDragWithinItsLength) {
  Boot();
  Open(kFreePlayModeScene);
  EXPECT_LT(h->ScreenPointOf(CardPath("Starling Riot")).y, 0)
      << "the last card starts below the screen";
  ASSERT_GT(Scroller().maxOffset(), 0);

  // A negative wheel step moves down the list and raises the offset; a positive one moves back
  // towards the first card.
  Input::QueueScroll(-1);
  h->Frames(1);
  EXPECT_FLOAT_EQ(Scroller().offset(), Scroller().wheelStep);
  // Five steps back after one step down would go four steps above the top, so this checks the
  // lower limit.
  Input::QueueScroll(5);
  h->Frames(1);
  EXPECT_FLOAT_EQ(Scroller().offset(), 0) << "never above the first card";

  // A drag that starts on a card, away from its controls, moves the list with the finger.
  const Vec2 start = h->ScreenPointOf(CardPath("Tin Parade", "Name"));
  Input::QueuePointer(true, start);
  h->Frames(1);
  Input::MovePointer({start.x, start.y + 300});
  h->Frames(1);
  // The finger went up by 300 and the list followed it by the same distance; the small tolerance
  // allows for rounding in the coordinates.
  EXPECT_NEAR(Scroller().offset(), 300, 0.5);
  Input::MovePointer({start.x, start.y + 100000});
  h->Frames(1);
  EXPECT_FLOAT_EQ(Scroller().offset(), Scroller().maxOffset()) << "never past the last card";
  // The finger has to lift before the click below, or the drag would still be going on.
  Input::QueuePointer(false, {start.x, start.y + 100000});
  h->Frames(1);
  // Clicking the last card shows that presses land where the cards are drawn after scrolling: the
  // recorded song name is the proof that the right one was hit.
  h->Click(CardPath("Starling Riot", "Try 1 Time"));
  EXPECT_EQ(Menu().txt, "Starling Riot");
}

TEST_F(FreePlayMenuTest, AFingerThatStartsOnACardsControlAndTravelsScrollsTheListInstead) {
  Boot();
  Open(kFreePlayModeScene);
  const std::string hard = CardPath("Tin Parade", DifficultyControlName(kDiffHard));
  const Vec2 start = h->ScreenPointOf(hard);
  Input::QueuePointer(true, start, 1);
  h->Frames(1);
  // Five units of travel are still within what counts as a press, so the list must not move yet.
  Input::QueuePointerMove(1, {start.x, start.y + 5});
  h->Frames(1);
  EXPECT_FLOAT_EQ(Scroller().offset(), 0) << "a finger's wobble is still a press";
  Input::QueuePointerMove(1, {start.x, start.y + 200});
  h->Frames(1);
  // The offset is the full 200 from the starting point. Counting only from where the drag was
  // recognised would give 195.
  EXPECT_NEAR(Scroller().offset(), 200, 0.5) << "the list follows from where the finger went down";
  Input::QueuePointer(false, {start.x, start.y + 200}, 1);
  h->Frames(1);
  // Cards open on normal, so an unchanged value shows that lifting the finger after a drag did not
  // press Hard.
  EXPECT_EQ(h->Find(CardPath("Tin Parade"))->GetComponent<FreePlaySongContainer>()->diff,
            kDiffNormal)
      << "the control the drag began on was not chosen";
  // A press that stays put still chooses.
  const Vec2 now = h->ScreenPointOf(hard);
  // The point is looked up again because the list has moved 200 up since the first press. The
  // finger's number can be used again because that finger was lifted.
  Input::QueuePointer(true, now, 1);
  h->Frames(1);
  Input::QueuePointer(false, now, 1);
  h->Frames(1);
  EXPECT_EQ(h->Find(CardPath("Tin Parade"))->GetComponent<FreePlaySongContainer>()->diff,
            kDiffHard);
}

TEST_F(FreePlayMenuTest, BackReturnsToModeSelect) {
  Boot();
  Open(kFreePlayModeScene);
  h->Click("Canvas/Header/BackButton");
  // There is no wait here: mode select must already be the active scene when the click returns.
  EXPECT_EQ(h->ActiveScene(), kGameModesScene);
}

}  // namespace
}  // namespace arrowsong
