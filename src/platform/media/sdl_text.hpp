#pragma once
// Text in every script a song's title may use. DejaVu Sans draws Latin, Greek and Cyrillic; a
// fallback font (Droid Sans Fallback, from Debian's fonts-droid-fallback) draws, glyph by glyph,
// what DejaVu has no glyph for: kana and CJK ideographs. Hangul, of which Droid Sans Fallback has
// only a handful of syllables, comes from a second fallback, NanumGothic (fonts-nanum), which
// also goes first for every Hangul character so that a Korean word is drawn in one face. Each
// fallback is opened only when a text needs it, and FreeType reads its glyphs from the file as
// they are drawn, so a run that shows no such text never loads it and one that does holds only
// the glyphs it drew.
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
  // Whether the fallback font (kana, CJK), or the one for Hangul, has been opened in this run.
  bool fallbackOpened() const { return !fallback_[kCjk].empty(); }
  bool hangulOpened() const { return !fallback_[kHangul].empty(); }

 private:
  enum Which { kCjk, kHangul, kFallbacks };
  TTF_Font* Fallback(Which which, int pixels, bool bold);
  // The font that draws a character: DejaVu when it has a glyph (or no font has one), else the
  // first fallback that has one.
  TTF_Font* FontFor(TTF_Font* main, char32_t c, int pixels, bool bold);
  // The text cut where the font that draws it changes.
  struct Run {
    TTF_Font* font;
    std::string text;
  };
  std::vector<Run> Runs(TTF_Font* main, const std::string& text, int pixels, bool bold);
  bool NeedsFallback(TTF_Font* main, const std::string& text, int pixels, bool bold);
  SDL_Surface* RenderMixed(TTF_Font* main, const std::string& text, int pixels, bool bold, int wrap,
                           int align);

  std::map<std::pair<int, bool>, TTF_Font*> main_, fallback_[kFallbacks];
  bool mainWarned_ = false, fallbackWarned_[kFallbacks] = {};
};

}  // namespace arrowsong
