#pragma once
// Text in every script a song's title may use. DejaVu Sans draws Latin, Greek and Cyrillic; a
// fallback font (Droid Sans Fallback, from Debian's fonts-droid-fallback) draws, glyph by glyph,
// what DejaVu has no glyph for: kana and CJK ideographs. The fallback is opened only when a
// text needs it, and FreeType reads its glyphs from the file as they are drawn, so a run that
// shows no such text never loads it and one that does holds only the glyphs it drew.
// Text DejaVu draws alone is rendered exactly as SDL_ttf renders it.

#include <SDL_ttf.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace arrowsong {

class SdlFonts {
 public:
  SdlFonts() = default;
  SdlFonts(const SdlFonts&) = delete;
  SdlFonts& operator=(const SdlFonts&) = delete;
  ~SdlFonts() { Close(); }
  void Close();

  // DejaVu at a size; nullptr (with one warning) when it cannot be opened.
  TTF_Font* Main(int pixels, bool bold);
  // The width of one line of text.
  int Width(const std::string& text, int pixels, bool bold);
  // White text on a clear surface, lines broken between words to fit `wrap` pixels and aligned
  // as `align` (a TTF_WRAPPED_ALIGN_* value) says; nullptr when no font can be opened.
  SDL_Surface* Render(const std::string& text, int pixels, bool bold, int wrap, int align);
  // Whether the fallback font has been opened in this run.
  bool fallbackOpened() const { return !fallback_.empty(); }

 private:
  TTF_Font* Fallback(int pixels, bool bold);
  // Whether a character has no glyph in DejaVu but one in the fallback.
  bool FromFallback(TTF_Font* main, char32_t c, int pixels, bool bold);
  // The text cut where the font that draws it changes.
  struct Run {
    TTF_Font* font;
    std::string text;
  };
  std::vector<Run> Runs(TTF_Font* main, const std::string& text, int pixels, bool bold);
  bool NeedsFallback(TTF_Font* main, const std::string& text, int pixels, bool bold);
  SDL_Surface* RenderMixed(TTF_Font* main, const std::string& text, int pixels, bool bold, int wrap,
                           int align);

  std::map<std::pair<int, bool>, TTF_Font*> main_, fallback_;
  bool mainWarned_ = false, fallbackWarned_ = false;
};

}  // namespace arrowsong
