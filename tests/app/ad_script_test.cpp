// The ad stand-in's command-line settings and script lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../support/harnesses.hpp"
#include "../support/process.hpp"
#include "app/ad_script.hpp"
#include "app/harness.hpp"
#include "app/run.hpp"
#include "app/script.hpp"
#include "platform/core/log.hpp"
#include "standins/url_opener.hpp"

namespace arrowsong {
namespace {

// Keys missing from the text are compared with a default-constructed AdSettings rather than with
// literals, so the test still holds when a default changes. The text's key names differ from the
// fields they set: length fills adLength and latency fills loadLatency.
TEST(AdSettingsTest, ParsesGivenKeysAndKeepsDefaultsForTheRest) {
  const AdSettings s = ParseAdSettings("fill=0.9,init=0.5,length=5");
  EXPECT_DOUBLE_EQ(s.fillRate, 0.9);
  EXPECT_DOUBLE_EQ(s.initDelay, 0.5);
  EXPECT_DOUBLE_EQ(s.adLength, 5);
  EXPECT_DOUBLE_EQ(s.loadLatency, AdSettings{}.loadLatency);
  // Zero is a valid latency, although the same value is refused for length in the next test.
  EXPECT_DOUBLE_EQ(ParseAdSettings("latency=0").loadLatency, 0);
  EXPECT_DOUBLE_EQ(ParseAdSettings("").fillRate, AdSettings{}.fillRate);
}

// Each case pairs a settings text with a fragment that the exception's message must contain. Only
// std::invalid_argument is caught, so another exception type escapes the loop and fails the test.
TEST(AdSettingsTest, BadInputIsRefusedWithTheReason) {
  struct Case {
    const char* settings;
    const char* says;
  };
  // fill=0.5x shows that the whole value must be a number, not just its start. NaN is refused as
  // well. An empty item between two commas is an error, although a wholly empty text is accepted
  // and gives the defaults.
  for (const Case& c :
       {Case{"fill=1.5", "fill must be from 0 to 1"}, Case{"fill=", "needs a number"},
        Case{"fill=abc", "needs a number"}, Case{"fill=0.5x", "needs a number"},
        Case{"init=-1", "init must not be negative"},
        Case{"length=0", "length must be more than 0"}, Case{"colour=1", "unknown key \"colour\""},
        Case{"fill", "expected key=value"}, Case{"fill=1,,init=2", "expected key=value"},
        Case{"fill=nan", "needs a number"}}) {
    SCOPED_TRACE(c.settings);
    try {
      ParseAdSettings(c.settings);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

// The service is reached through AdNetwork::Get(), not owned by the test, so the test resets
// shared state before and after itself. Script lines and direct calls act on that one service.
TEST(AdScriptTest, LinesScriptTheServiceAndExpectationsCheckTheOverlay) {
  ResetSharedState();
  HarnessOptions o;
  o.installGame = false;
  auto h = std::make_unique<Harness>(std::move(o));
  std::string error;
  AdNetwork& ads = AdNetwork::Get();

  EXPECT_TRUE(RunAdScriptLine({"ads", "fill", "off"}, error));
  EXPECT_DOUBLE_EQ(ads.settings().fillRate, 0);
  EXPECT_TRUE(RunAdScriptLine({"ads", "fill", "on"}, error));
  // The choice is made before the ad is loaded, and has to last until the show below, where it
  // cuts the ad short.
  EXPECT_TRUE(RunAdScriptLine({"ads", "next", "close"}, error));
  EXPECT_TRUE(RunAdScriptLine({"expect", "ad", "none"}, error));
  // An expectation that does not hold returns false and puts the reason in error.
  EXPECT_FALSE(RunAdScriptLine({"expect", "ad", "showing"}, error));
  EXPECT_NE(error.find("no ad is showing"), std::string::npos);

  // Order matters: the key, then initialisation, then the load, then the show. The harness's clock
  // moves one second after each of the two delayed steps so that it can finish before the next
  // call relies on it.
  ads.SetSdkKey("k");
  ads.InitializeSdk();
  h->Seconds(1);
  ads.LoadRewardedAd("r");
  h->Seconds(1);
  ads.ShowRewardedAd("r");
  EXPECT_TRUE(RunAdScriptLine({"expect", "ad", "showing"}, error));
  // Just past half the ad's length: were it 5, this would be 2.6 seconds, well before a full
  // showing ends. An ad gone by now was closed early.
  h->Seconds(0.5 * AdSettings{}.adLength + 0.1);
  EXPECT_TRUE(RunAdScriptLine({"expect", "ad", "none"}, error)) << "the scripted early close";

  // Besides wrong words, the list has a line with its argument missing and one whose command is
  // not for ads at all.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"ads", "fill", "maybe"},
                                              {"ads", "next", "explode"},
                                              {"ads", "init", "later"},
                                              {"expect", "ad", "soon"},
                                              {"ads", "fill"},
                                              {"jump", "to", "Main"}}) {
    // Text left from the previous line would satisfy the check that a reason was given.
    error.clear();
    EXPECT_FALSE(RunAdScriptLine(bad, error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(RunAdScriptLine({"ads", "init", "never"}, error));
  // The harness is destroyed by hand so that it goes before the shared state is reset; left to the
  // end of the scope, it would go after.
  h.reset();
  ResetSharedState(false);
}

// The start hooks are called directly with made-up options, first as for a window run and then as
// for a headless one.
TEST(AdScriptTest, RunsWireTheOptionTheScriptLinesAndTheWindowChoices) {
  ResetSharedState();
  RegisterAdCommands();
  RegisterAdCommands();  // once is enough; a second call adds nothing
  HarnessOptions o;
  o.installGame = false;
  auto h = std::make_unique<Harness>(std::move(o));

  RunOptions window;
  // The option is found among other arguments, here with its value as the next argument. The
  // headless options below use the joined form, where only the first equals sign ends the option's
  // name: --ads=init=2 gives init=2.
  window.extra = {"--autoplay", "--ads", "fill=0.25,length=3"};
  for (auto& hook : RunHooks::onStart()) hook(window);
  EXPECT_DOUBLE_EQ(AdNetwork::Get().settings().fillRate, 0.25);
  EXPECT_DOUBLE_EQ(AdNetwork::Get().settings().adLength, 3);
  EXPECT_FALSE(AdNetwork::Get().settings().autoClose) << "in the window the player closes ads";
  EXPECT_EQ(UrlOpener::mode(), UrlOpener::Mode::Launch);

  RunOptions headless;
  headless.headless = true;
  headless.extra = {"--ads=init=2"};
  // The same hooks run over the state the window run left, so autoClose and the opener's mode must
  // be set for both kinds of run, not just for one.
  for (auto& hook : RunHooks::onStart()) hook(headless);
  EXPECT_DOUBLE_EQ(AdNetwork::Get().settings().initDelay, 2);
  EXPECT_TRUE(AdNetwork::Get().settings().autoClose);
  EXPECT_EQ(UrlOpener::mode(), UrlOpener::Mode::Record);

  ScriptRunner runner(*h);
  EXPECT_TRUE(runner.Run(ParseScript("ads fill off\nads next reward-twice\n")).ok);
  EXPECT_DOUBLE_EQ(AdNetwork::Get().settings().fillRate, 0);
  // The registered command's refusal reaches the script's caller as a syntax error, not as a
  // result whose ok is false.
  EXPECT_THROW(runner.Run(ParseScript("ads fill maybe\n")), ScriptSyntaxError);

  h.reset();
  ResetSharedState(false);
}

// The run's report says whether the ads served were personalised: after Decline they never are.
TEST(AdScriptTest, TheReportSaysWhetherAdsArePersonalised) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("arrowsong_ad_report_" + std::to_string(getpid()));
  for (const bool agree : {true, false}) {
    SCOPED_TRACE(agree ? "Agree" : "Decline");
    // Starting from an empty directory keeps the data saved after Agree out of the Decline run.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before the game reads it.
    std::ofstream(dir / "s.script") << "click Canvas/GDPRPanel/" << (agree ? "Agree" : "Decline")
                                    << "\nuntil scene Main timeout 10\n";
    std::string printed;
    ASSERT_EQ(testing::RunGame(
                  {"--headless", "--start-scene", "Consent", "--data-dir", (dir / "d").string(),
                   "--script", (dir / "s.script").string(), "--report", (dir / "r.json").string()},
                  dir / "out.txt", &printed),
              0)
        << printed;
    std::ifstream in(dir / "r.json");
    const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    EXPECT_EQ(report["ads"]["personalised"], agree) << report.dump();
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace arrowsong
