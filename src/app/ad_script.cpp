/*
 * Turns text into settings and actions for the process-wide ad network, both from the command line
 * and from lines of a run script. Registration hooks it into the runner: a checking function vets
 * a line's words without touching the network, and the handler then acts on them. At the start of
 * a run, a hook parses the ad options into a settings struct and hands it to the network.
 * Malformed options surface as std::invalid_argument and malformed script lines as
 * ScriptSyntaxError, while an expectation that does not hold comes back as a message.
 */
#include "app/ad_script.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>

#include "app/report.hpp"
#include "app/run.hpp"
#include "app/script.hpp"
#include "standins/url_opener.hpp"

namespace arrowsong {
namespace {

// The whole text must be one finite number. "5s" fails because parsing stops before the end, and
// "inf" and "nan", which from_chars accepts, fail the isfinite test.
double ParseNumber(const std::string& key, const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || p != end || !std::isfinite(value))
    throw std::invalid_argument("--ads: " + key + " needs a number, not \"" + text + "\"");
  return value;
}

// The separator goes in only once something has been written, so {"ads", "fill", "on"} gives "ads
// fill on" with no space at either end.
std::string Join(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

std::string Quote(const std::string& s) {
  std::string q;
  q.reserve(s.size() + 2);
  q.push_back('"');
  q.append(s);
  q.push_back('"');
  return q;
}

}  // namespace

// Starts from default settings, so empty text returns them unchanged. When a key is repeated, the
// last value wins.
AdSettings ParseAdSettings(const std::string& text) {
  AdSettings settings;
  size_t start = 0;
  // Using <= lets a trailing comma be noticed: for "fill=0.9," the second pass starts at 9, the
  // text's length, reads an empty item and throws.
  while (start <= text.size() && !text.empty()) {
    const size_t comma = text.find(',', start);
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const size_t eq = item.find('=');
    // An item with nothing before its equals sign is refused here too; an empty value, as in
    // "fill=", is left for ParseNumber to refuse.
    if (eq == std::string::npos || eq == 0)
      throw std::invalid_argument("--ads: expected key=value, not \"" + item +
                                  "\" (keys: fill, init, length, latency)");
    const std::string key = item.substr(0, eq);
    const double value = ParseNumber(key, item.substr(eq + 1));
    if (key == "fill") {
      // A NaN would slip through both comparisons, so this range check relies on ParseNumber
      // having refused it.
      if (value < 0 || value > 1) throw std::invalid_argument("--ads: fill must be from 0 to 1");
      settings.fillRate = value;
    } else if (key == "init") {
      if (value < 0) throw std::invalid_argument("--ads: init must not be negative");
      settings.initDelay = value;
    } else if (key == "length") {
      if (value <= 0) throw std::invalid_argument("--ads: length must be more than 0");
      settings.adLength = value;
    } else if (key == "latency") {
      if (value < 0) throw std::invalid_argument("--ads: latency must not be negative");
      settings.loadLatency = value;
    } else {
      throw std::invalid_argument("--ads: unknown key \"" + key +
                                  "\" (keys: fill, init, length, latency)");
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return settings;
}

// Acts on the network at once. `error` is written only on failure, so callers should read it only
// after a false result.
bool RunAdScriptLine(const std::vector<std::string>& words, std::string& error) {
  auto bad = [&](const std::string& why) {
    error = Quote(Join(words)) + ": " + why;
    return false;
  };
  if (words.size() != 3) return bad("expected three words");
  const std::string& verb = words[0];
  const std::string& what = words[1];
  const std::string& arg = words[2];
  if (verb == "ads" && what == "fill") {
    if (arg != "on" && arg != "off") return bad("expected on or off");
    AdNetwork::Get().SetFillRate(arg == "on" ? 1.0 : 0.0);
    return true;
  }
  if (verb == "ads" && what == "next") {
    AdOutcome outcome;
    if (arg == "reward")
      outcome = AdOutcome::Reward;
    else if (arg == "close")
      outcome = AdOutcome::Close;
    else if (arg == "fail-display")
      outcome = AdOutcome::FailDisplay;
    else if (arg == "reward-twice")
      outcome = AdOutcome::RewardTwice;
    else
      return bad("expected reward, close, fail-display or reward-twice");
    AdNetwork::Get().QueueOutcome(outcome);
    return true;
  }
  if (verb == "ads" && what == "init") {
    if (arg == "fail")
      AdNetwork::Get().SetInitOutcome(InitOutcome::Fail);
    else if (arg == "never")
      AdNetwork::Get().SetInitOutcome(InitOutcome::Never);
    else
      return bad("expected fail or never");
    return true;
  }
  if (verb == "expect" && what == "ad") {
    if (arg != "showing" && arg != "none") return bad("expected showing or none");
    const bool showing = AdNetwork::Get().Overlay().showing;
    // Equal when both are true or both false: with "none" and no ad on screen, false == false
    // holds.
    if (showing == (arg == "showing")) return true;
    return bad(showing ? "an ad is showing" : "no ad is showing");
  }
  return bad("not an ads line");
}

// Looks only at the second and third words, leaving the first to the handler registration. The
// table must match the words RunAdScriptLine accepts, or a good line is refused before the run or
// a bad one fails in the middle of it.
void CheckAdScriptLine(const std::vector<std::string>& words) {
  // The words each "ads" line takes, so a typo is caught before the run starts.
  static const std::map<std::string, std::vector<std::string>> kWords = {
      {"fill", {"on", "off"}},
      {"next", {"reward", "close", "fail-display", "reward-twice"}},
      {"init", {"fail", "never"}},
  };
  const std::string line = Quote(Join(words));
  if (words.size() != 3) throw ScriptSyntaxError(line + ": expected three words");
  auto it = kWords.find(words[1]);
  if (it == kWords.end()) throw ScriptSyntaxError(line + ": expected ads fill, next or init");
  const auto& allowed = it->second;
  if (std::find(allowed.begin(), allowed.end(), words[2]) == allowed.end())
    throw ScriptSyntaxError(line + ": expected " + Join(allowed));
}

void RegisterAdCommands() {
  // Handlers, hooks and the report section are added once per process, so a second call does not
  // append the start hook again.
  static bool registered = false;
  if (registered) return;
  registered = true;
  ScriptRunner::RegisterHandler(
      "ads",
      [](Harness&, const std::vector<std::string>& words) {
        std::string error;
        // Turns the false-and-message result into the exception used for bad script lines.
        if (!RunAdScriptLine(words, error)) throw ScriptSyntaxError(error);
        return std::string();
      },
      CheckAdScriptLine);
  // A failed "expect ad" is a failed expectation (exit 1), not a bad line.
  const auto checkExpectAd = [](const std::vector<std::string>& words) {
    if (words.size() != 3 || (words[2] != "showing" && words[2] != "none"))
      throw ScriptSyntaxError("usage: expect ad showing|none");
  };
  ScriptRunner::RegisterHandler(
      "expect ad",
      [checkExpectAd](Harness&, const std::vector<std::string>& words) {
        checkExpectAd(words);
        const bool showing = AdNetwork::Get().Overlay().showing;
        // An empty string means the expectation held; otherwise the returned text names what was
        // expected and what was found.
        if (showing == (words[2] == "showing")) return std::string();
        return "ad " + words[2] + "; " + (showing ? "an ad is showing" : "no ad is showing");
      },
      checkExpectAd);
  RunHooks::onStart().push_back([](const RunOptions& options) {
    AdNetwork& ads = AdNetwork::Get();
    const std::vector<std::string>& extra = options.extra;
    for (size_t i = 0; i < extra.size(); ++i) {
      // The increment consumes the settings word, so the loop does not examine it as an option of
      // its own.
      if (extra[i] == "--ads" && i + 1 < extra.size())
        ads.Configure(ParseAdSettings(extra[++i]));
      else if (extra[i].rfind("--ads=", 0) == 0)
        ads.Configure(ParseAdSettings(extra[i].substr(6)));
    }
    ads.SetAutoClose(options.headless);
    UrlOpener::SetMode(options.headless ? UrlOpener::Mode::Record : UrlOpener::Mode::Launch);
  });
  Report::AddSection("ads", [] {
    AdNetwork& ads = AdNetwork::Get();
    // One overlay state is taken for both fields below, so they describe the same moment.
    const AdOverlayState overlay = ads.Overlay();
    return nlohmann::json{
        {"initialized", ads.IsInitialized()},
        {"loads", ads.loadRequests().size()},
        {"interstitialsShown", ads.showCount(AdFormat::Interstitial)},
        {"rewardedShown", ads.showCount(AdFormat::Rewarded)},
        {"showing", overlay.showing},
        {"bannerShown", overlay.bannerShown},
        // False once the player declined consent: every ad served is a general one.
        {"personalised", ads.hasUserConsent()},
        {"opened", UrlOpener::Opened()},
    };
  });
}

}  // namespace arrowsong
