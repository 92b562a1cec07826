/*
 * Turns script text into numbered lists of words and carries them out one after another on a
 * Harness. ParseScript splits the text, Validate checks the lines without running anything, and
 * Run validates them again before passing each to Execute, which indexes its words without
 * checking their count. Validate and Execute both look for a registered handler first, so a
 * handler takes a line even where a built-in action has the same name. Bad words travel as
 * ScriptSyntaxError, while an unmet expectation is a non-empty string that ends the script at its
 * line.
 */
#include "app/script.hpp"

#include <cmath>
#include <optional>
#include <sstream>

#include "platform/core/control_names.hpp"
#include "platform/core/ui.hpp"
#include "platform/core/utf8.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {

// How long an "until" line waits when it names no timeout, in seconds.
constexpr double kDefaultTimeout = 30;

// The whole word as a number, or nothing.
std::optional<double> Number(const std::string& word) {
  // std::stod stops at the first character it cannot use, so "1.5x" would read as 1.5; comparing
  // the count of characters used with the word's length refuses it. A word with no number, or one
  // too large for a double such as "1e999", throws and gives nothing.
  size_t used = 0;
  try {
    const double v = std::stod(word, &used);
    if (used == word.size()) return v;
  } catch (const std::exception&) {}
  return std::nullopt;
}

double ParseSeconds(const std::string& word) {
  const std::optional<double> v = Number(word);
  // Written as !(v >= 0) because every comparison with NaN is false: "nan" is refused here, where
  // v < 0 would let it through. The upper limit also catches "inf".
  if (!v || !(*v >= 0) || *v > 1e7)
    throw ScriptSyntaxError("expected seconds, got \"" + word + "\"");
  return *v;
}

// Screen pixels, as the harness takes them.
float ParsePixels(const std::string& word) {
  const std::optional<double> v = Number(word);
  // The negated comparison refuses NaN as well as positions beyond a million pixels. Negative
  // positions pass.
  if (!v || !(std::abs(*v) <= 1e6))
    throw ScriptSyntaxError("expected a screen position in pixels, got \"" + word + "\"");
  return static_cast<float>(*v);
}

// The sign gives the direction, so -3 is fine.
int ParseNotches(const std::string& word) {
  int v = 0;
  if (!ParseWholeNumber(word, v) || v == 0 || std::abs(v) > 1000)
    throw ScriptSyntaxError("expected wheel notches (a whole number, not 0), got \"" + word + "\"");
  return v;
}

std::string ParseKeyName(const std::string& word) {
  const std::optional<Control> control = KnownControlName(word);
  if (!control)
    throw ScriptSyntaxError("no key or pad button is named \"" + word + "\"; " +
                            std::string(ControlNamingHelp()));
  return *control;
}

int ParseCount(const std::string& word) {
  int v = 0;
  if (!ParseWholeNumber(word, v) || v < 0)
    throw ScriptSyntaxError("expected a count, got \"" + word + "\"");
  return v;
}

// "until scene NAME [timeout S]"
double TimeoutOf(const std::vector<std::string>& w, const char* usage) {
  // The count includes the action: "until scene Main" has 3 words and takes the default, "until
  // scene Main timeout 20" has 5 and gives 20.
  if (w.size() == 3) return kDefaultTimeout;
  if (w.size() == 5 && w[3] == "timeout") return ParseSeconds(w[4]);
  throw ScriptSyntaxError(std::string("usage: ") + usage);
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// A stream prints 30 as "30 s", where std::to_string would print "30.000000".
std::string Seconds(double s) {
  std::ostringstream out;
  out << s << " s";
  return out.str();
}

}  // namespace

std::string EscapeBytes(const std::string& text) { return utf8::Escaped(text); }

std::vector<std::string> SplitScriptWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    // Counting '\r' as a blank keeps a script with Windows line ends from gaining a stray
    // character on its last words.
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    // Seen only where a word would begin: "a#b" stays one word, and a quoted "#1" keeps its '#'.
    if (line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // \n becomes a line break and any other escaped character stands for itself. A backslash
        // that ends the line is kept as text, and the quote then counts as unclosed.
        if (c == '\\' && i < line.size()) {
          const char e = line[i++];
          word += e == 'n' ? '\n' : e;
        } else {
          word += c;
        }
      }
      if (!closed) throw ScriptSyntaxError("unclosed quote");
    } else {
      // A quote inside a bare word is an ordinary character, so a path with a space must be quoted
      // from its start.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        word += line[i++];
    }
    // A quoted empty text is pushed too, so `expect text PATH ""` still has its four words.
    words.push_back(std::move(word));
  }
  return words;
}

std::vector<ScriptLine> ParseScript(const std::string& text) {
  std::vector<ScriptLine> lines;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines are counted although they are not kept, so messages give the line as
    // an editor shows it. Dropping them also means that each parsed line has a first word, which
    // Validate and Execute read unchecked.
    ++number;
    try {
      std::vector<std::string> words = SplitScriptWords(line);
      if (!words.empty()) lines.push_back({number, std::move(words)});
    } catch (const ScriptSyntaxError& e) {
      throw ScriptSyntaxError("line " + std::to_string(number) + ": " + e.what());
    }
  }
  return lines;
}

// Built on the first call, so registering from another file's static initializer works whatever
// the order of initialization.
std::map<std::string, ScriptRunner::Registered>& ScriptRunner::handlers() {
  static std::map<std::string, Registered> h;
  return h;
}

const ScriptRunner::Registered* ScriptRunner::FindHandler(const std::vector<std::string>& words) {
  // The two-word name is tried first, so a handler for "expect ad" takes its lines while other
  // "expect" lines go on to the one-word lookup or the built-in action.
  if (words.size() >= 2)
    if (auto it = handlers().find(words[0] + " " + words[1]); it != handlers().end())
      return &it->second;
  if (auto it = handlers().find(words[0]); it != handlers().end()) return &it->second;
  return nullptr;
}

// Registering the same words again replaces the earlier handler and its check.
void ScriptRunner::RegisterHandler(const std::string& firstWord, Handler handler, Check check) {
  handlers()[firstWord] = {std::move(handler), std::move(check)};
}

int ScriptRunner::ParseLane(const std::string& word) {
  static const char* kNames[] = {"left", "down", "up", "right"};
  // The index in kNames is the lane: "up" and "2" both give 2.
  for (int i = 0; i < 4; ++i)
    if (word == kNames[i] || word == std::to_string(i)) return i;
  throw ScriptSyntaxError("expected a lane (left, down, up, right or 0 to 3), got \"" + word +
                          "\"");
}

void ScriptRunner::Validate(const std::vector<ScriptLine>& lines) {
  // Allowed word counts, the action itself included. A new built-in action needs an entry here as
  // well as a branch in Execute, or its lines are refused as unknown.
  static const std::map<std::string, std::vector<size_t>> kArity = {
      {"wait", {2}},    {"frames", {2}}, {"until", {3, 5}},  {"click", {2}}, {"press", {2}},
      {"release", {2}}, {"tap", {2}},    {"expect", {3, 4}}, {"set", {4}},   {"drag", {5, 6}},
      {"wheel", {2}},   {"scroll", {2}}, {"key", {2}},
  };
  for (const ScriptLine& l : lines) {
    const std::string& first = l.words[0];
    try {
      // A handler's lines skip the built-in checks. Without a check of its own, bad words show
      // only when the line runs.
      if (const Registered* handler = FindHandler(l.words)) {
        if (handler->check) handler->check(l.words);
        continue;
      }
      auto it = kArity.find(first);
      if (it == kArity.end()) throw ScriptSyntaxError("unknown action \"" + first + "\"");
      bool arityOk = false;
      for (size_t n : it->second) arityOk |= l.words.size() == n;
      if (!arityOk) throw ScriptSyntaxError("wrong number of words for \"" + first + "\"");
      // These parsers are called for their exceptions; the values are dropped and parsed again in
      // Execute.
      if (first == "wait") ParseSeconds(l.words[1]);
      if (first == "frames") ParseCount(l.words[1]);
      if (first == "press" || first == "release" || first == "tap") ParseLane(l.words[1]);
      if (first == "drag") {
        for (size_t i = 1; i <= 4; ++i) ParsePixels(l.words[i]);
        if (l.words.size() == 6) ParseSeconds(l.words[5]);
      }
      if (first == "wheel") ParseNotches(l.words[1]);
      if (first == "key") ParseKeyName(l.words[1]);
      if (first == "until" && l.words[1] != "scene" && l.words[1] != "active")
        throw ScriptSyntaxError("until takes scene or active");
      if (first == "until") TimeoutOf(l.words, "until scene|active X [timeout S]");
      if (first == "expect") {
        const std::string& what = l.words[1];
        // The table allows 3 or 4 words for any "expect"; this ties the count to the kind, so
        // "expect text PATH" without its text is refused.
        const bool ok =
            ((what == "scene" || what == "active" || what == "inactive") && l.words.size() == 3) ||
            ((what == "text" || what == "pref") && l.words.size() == 4);
        if (!ok)
          throw ScriptSyntaxError(
              "expect takes scene NAME, active PATH, inactive PATH, text PATH \"TEXT\" or pref KEY "
              "VALUE");
      }
      if (first == "set" && l.words[1] != "pref")
        throw ScriptSyntaxError("usage: set pref KEY VALUE");
    } catch (const ScriptSyntaxError& e) {
      throw ScriptSyntaxError("line " + std::to_string(l.number) + ": " + e.what());
    }
  }
}

// Returns an empty string when the line did what it says, else what was expected and what was
// seen.
std::string ScriptRunner::Execute(const std::vector<std::string>& w) {
  Harness& h = harness_;
  const std::string& a = w[0];
  if (const Registered* handler = FindHandler(w)) return handler->run(h, w);
  if (a == "wait") {
    h.Seconds(ParseSeconds(w[1]));
  } else if (a == "frames") {
    h.Frames(ParseCount(w[1]));
  } else if (a == "until") {
    const double timeout = TimeoutOf(w, "until scene|active X [timeout S]");
    if (w[1] == "scene") {
      if (!h.RunUntil([&] { return h.ActiveScene() == w[2]; }, timeout))
        return "scene " + Quote(w[2]) + " within " + Seconds(timeout) + "; saw " +
               Quote(h.ActiveScene());
    } else {
      // Looks the object up at each check, so one created during the wait is found and no pointer
      // is kept between frames.
      auto active = [&] {
        GameObject* o = h.Find(w[2]);
        return o && o->activeInHierarchy();
      };
      if (!h.RunUntil(active, timeout))
        return w[2] + " active within " + Seconds(timeout) + "; it was not";
    }
  } else if (a == "click") {
    h.Click(w[1]);
  } else if (a == "press") {
    h.Press(ParseLane(w[1]));
    // One frame runs before the next line, so a press and the release on the following line do not
    // fall in the same frame.
    h.Frames(1);
  } else if (a == "release") {
    h.Release(ParseLane(w[1]));
    h.Frames(1);
  } else if (a == "tap") {
    h.Tap(ParseLane(w[1]));
    h.Frames(1);
  } else if (a == "drag") {
    h.Drag({ParsePixels(w[1]), ParsePixels(w[2])}, {ParsePixels(w[3]), ParsePixels(w[4])},
           w.size() == 6 ? ParseSeconds(w[5]) : Harness::kDragSeconds);
  } else if (a == "wheel") {
    h.Wheel(ParseNotches(w[1]));
  } else if (a == "scroll") {
    h.ScrollTo(w[1]);
  } else if (a == "key") {
    h.PressKey(ParseKeyName(w[1]));
  } else if (a == "expect") {
    const std::string& what = w[1];
    if (what == "scene") {
      if (h.ActiveScene() != w[2])
        return "scene " + Quote(w[2]) + "; saw " + Quote(h.ActiveScene());
    } else if (what == "active" || what == "inactive") {
      GameObject* o = h.Find(w[2]);
      const bool active = o && o->activeInHierarchy();
      // A missing object fails "inactive" too, so a mistyped path cannot pass as a hidden object.
      if (!o) return w[2] + " " + what + "; no such object";
      if (active != (what == "active"))
        return w[2] + " " + what + "; it was " + (active ? "active" : "inactive");
    } else if (what == "text") {
      GameObject& o = h.Require(w[2]);
      auto* t = o.GetComponentInChildren<Text>(true);
      if (!t) return w[2] + " to have a text label; it has none";
      if (t->text != w[3]) return "text " + Quote(w[3]) + " at " + w[2] + "; saw " + Quote(t->text);
    } else if (what == "pref") {
      int number = 0;
      // The form of the expected value picks the comparison: 1000 is compared as an integer, other
      // words as text. Quotes make no difference, since splitting has already removed them.
      if (ParseWholeNumber(w[3], number)) {
        const int seen = Prefs::GetInt(w[2]);
        if (seen != number) return "pref " + w[2] + " = " + w[3] + "; saw " + std::to_string(seen);
      } else {
        const std::string seen = Prefs::GetString(w[2]);
        if (seen != w[3]) return "pref " + w[2] + " = " + Quote(w[3]) + "; saw " + Quote(seen);
      }
    }
  } else if (a == "set") {
    SetPrefFromText(w[2], w[3]);
  }
  return "";
}

ScriptResult ScriptRunner::Run(const std::vector<ScriptLine>& lines) {
  Validate(lines);
  for (const ScriptLine& l : lines) {
    if (StopSignal()) break;  // the runner ends the run cleanly
    std::string failure;
    try {
      failure = Execute(l.words);
    } catch (const HarnessError& e) {
      // A harness error counts as a failed line, while bad words found only at run time leave as
      // an exception with the line number added.
      failure = e.what();
    } catch (const ScriptSyntaxError& e) {
      throw ScriptSyntaxError("line " + std::to_string(l.number) + ": " + e.what());
    }
    if (!failure.empty()) return {false, l.number, failure};
  }
  return {};
}

}  // namespace arrowsong
