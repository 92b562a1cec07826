#include "menus/story_week_texts.hpp"

#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/resources.hpp"

namespace arrowsong {
namespace {

// Just enough JSON for an object whose members are strings, numbers, booleans, null or lists of
// them: the shape of this one asset.
class Reader {
 public:
  Reader(const std::string& text, const std::string& origin) : s_(text), origin_(origin) {}

  StoryWeekTexts ReadRoot() {
    StoryWeekTexts out;
    Expect('{');
    if (!Take('}')) {
      do {
        const std::string key = String();
        Expect(':');
        if (key == "weeksNames")
          out.weeksNames = StringList(key);
        else if (key == "songsWeeks")
          out.songsWeeks = StringList(key);
        else if (key == "difficulties")
          out.difficulties = StringList(key);
        else
          SkipValue();
      } while (Take(','));
      Expect('}');
    }
    Space();
    if (i_ != s_.size()) Fail("text after the object");
    return out;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(origin_ + ": " + what + " at offset " + std::to_string(i_));
  }
  void Space() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool Take(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("expected '") + c + "'");
  }
  std::string String() {
    Expect('"');
    std::string out;
    while (true) {
      if (i_ >= s_.size()) Fail("unterminated string");
      const char c = s_[i_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) Fail("unterminated string");
      switch (const char e = s_[i_++]) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (i_ + 4 > s_.size()) Fail("bad \\u escape");
          const unsigned code = static_cast<unsigned>(std::stoul(s_.substr(i_, 4), nullptr, 16));
          i_ += 4;
          // Basic plane only; the asset's texts are plain.
          if (code < 0x80) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            out += static_cast<char>(0xc0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3f));
          } else {
            out += static_cast<char>(0xe0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
          }
          break;
        }
        default:
          Fail("bad escape");
      }
    }
  }
  std::vector<std::string> StringList(const std::string& key) {
    std::vector<std::string> out;
    if (!Take('[')) Fail(key + ": expected a list of texts");
    if (Take(']')) return out;
    do {
      Space();
      if (i_ >= s_.size() || s_[i_] != '"')
        Fail(key + "[" + std::to_string(out.size()) + "]: expected a text");
      out.push_back(String());
    } while (Take(','));
    Expect(']');
    return out;
  }
  void SkipValue() {
    Space();
    if (i_ >= s_.size()) Fail("expected a value");
    const char c = s_[i_];
    if (c == '"') {
      String();
    } else if (c == '[') {
      ++i_;
      if (Take(']')) return;
      do SkipValue();
      while (Take(','));
      Expect(']');
    } else if (c == '{') {
      ++i_;
      if (Take('}')) return;
      do {
        String();
        Expect(':');
        SkipValue();
      } while (Take(','));
      Expect('}');
    } else {
      const size_t start = i_;
      while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '-' ||
                                s_[i_] == '+' || s_[i_] == '.'))
        ++i_;
      if (i_ == start) Fail("expected a value");
    }
  }

  const std::string& s_;
  const std::string& origin_;
  size_t i_ = 0;
};

}  // namespace

StoryWeekTexts ReadStoryWeekTexts(const std::string& json, const std::string& origin) {
  return Reader(json, origin).ReadRoot();
}

void RegisterStoryWeekTexts() {
  Resources::RegisterLoader<StoryWeekTexts>(
      [](const std::string& path) -> std::shared_ptr<const StoryWeekTexts> {
        auto file = Resources::Resolve(path, {".json"});
        if (!file) return nullptr;
        std::ifstream in(*file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return std::make_shared<const StoryWeekTexts>(
            ReadStoryWeekTexts(text.str(), file->string()));
      });
}

}  // namespace arrowsong
