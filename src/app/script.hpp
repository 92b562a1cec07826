#pragma once
// The line-based automation behind --script: one action per line, '#' starts a comment.
//
//   wait 1.5                 frames 10
//   until scene Main timeout 20
//   click Canvas/Start       press left / release 0 / tap up
//   drag 270 300 270 700 0.5 (pixels from the lower-left corner, seconds)
//   wheel -3                 scroll "Canvas/List/Content/Some Card"
//   key Escape               (a key or pad button by its name, through the bindings)
//   expect text Canvas/Coins "1000"
//   expect pref coins 1000   set pref Week 2

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/harness.hpp"

namespace arrowsong {

// A script line that cannot be understood: reported with its line, exit code 2.
class ScriptSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScriptLine {
  int number = 0;
  std::vector<std::string> words;  // a "quoted text" is one word, without its quotes
};

// The text with control bytes and bytes that are not UTF-8 written as \xNN, so a message that
// echoes a script's words never sends raw binary to a terminal.
std::string EscapeBytes(const std::string& text);

// Splits a line into words; a double-quoted text (with \" and \\ escapes) is one word.
std::vector<std::string> SplitScriptWords(const std::string& line);
std::vector<ScriptLine> ParseScript(const std::string& text);

struct ScriptResult {
  bool ok = true;
  int line = 0;
  std::string message;  // what was expected and what was seen
};

class ScriptRunner {
 public:
  // A handler for lines starting with a word of its own ("ads", "autoplay", "screenshot"), or with
  // two ("expect ad"). It returns an empty string on success, else what was expected and what was
  // seen; it throws ScriptSyntaxError on bad words.
  using Handler = std::function<std::string(Harness&, const std::vector<std::string>& words)>;
  // Checks a line's words before the run starts, throwing ScriptSyntaxError on bad words.
  using Check = std::function<void(const std::vector<std::string>& words)>;
  static void RegisterHandler(const std::string& firstWord, Handler handler, Check check = nullptr);

  explicit ScriptRunner(Harness& harness) : harness_(harness) {}
  // Checks every line before running any, so a typo at the end does not waste a long run.
  static void Validate(const std::vector<ScriptLine>& lines);
  ScriptResult Run(const std::vector<ScriptLine>& lines);

  static int ParseLane(const std::string& word);

 private:
  std::string Execute(const std::vector<std::string>& words);
  struct Registered {
    Handler run;
    Check check;
  };
  static const Registered* FindHandler(const std::vector<std::string>& words);
  static std::map<std::string, Registered>& handlers();
  Harness& harness_;
};

}  // namespace arrowsong
