/*
 * Measures and draws text with two fonts, choosing between them code point by code point. Public
 * calls start from Main; if it gives no font, Width answers 0 and Render a null surface. Render
 * passes text that needs no fallback glyph to SDL_ttf whole, and sends the rest to RenderMixed,
 * which breaks lines and blits the pieces itself. Runs cuts the text for measuring and for mixed
 * drawing alike, so wrapping and alignment count the same pieces that are drawn. Opened fonts stay
 * in two maps, keyed by pixel size and boldness, until Close.
 */
#include "platform/media/sdl_text.hpp"

#include <algorithm>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/core/utf8.hpp"

namespace arrowsong {
namespace {

constexpr const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kFontFallback = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";
constexpr SDL_Color kWhite{255, 255, 255, 255};

}  // namespace

// Clearing the maps lets the destructor run this again after an explicit call without closing a
// font twice. Pointers handed out by Main are dead afterwards.
void SdlFonts::Close() {
  for (auto* fonts : {&main_, &fallback_}) {
    for (auto& [key, f] : *fonts)
      if (f) TTF_CloseFont(f);
    fonts->clear();
  }
}

TTF_Font* SdlFonts::Main(int pixels, bool bold) {
  // A failed open leaves a null entry, so the next call tries the file again; mainWarned_ is
  // shared by all sizes and keeps the log to one line.
  auto& f = main_[{pixels, bold}];
  if (!f) {
    f = TTF_OpenFont(bold ? kFontBold : kFontRegular, pixels);
    if (!f && !mainWarned_) {
      mainWarned_ = true;
      Debug::LogWarning(std::string("font: ") + TTF_GetError());
    }
  }
  return f;
}

TTF_Font* SdlFonts::Fallback(int pixels, bool bold) {
  // Here a failed open is remembered: the stored null is found and returned, and the file is not
  // tried again for this size and weight.
  const auto at = fallback_.find({pixels, bold});
  if (at != fallback_.end()) return at->second;
  TTF_Font* f = TTF_OpenFont(kFontFallback, pixels);
  if (!f && !fallbackWarned_) {
    fallbackWarned_ = true;
    Debug::LogWarning(std::string("fallback font (kana, CJK): ") + TTF_GetError());
  }
  // The fallback has one weight; bold labels get it emboldened.
  if (f && bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
  fallback_[{pixels, bold}] = f;
  return f;
}

// The main font is asked first, so the fallback is opened only for a character the main font
// lacks. A character neither font has stays with the main font, as does everything above U+FFFF.
bool SdlFonts::FromFallback(TTF_Font* main, char32_t c, int pixels, bool bold) {
  if (c == utf8::kInvalid || utf8::IsControl(c) || c > 0xFFFF) return false;
  if (TTF_GlyphIsProvided32(main, static_cast<Uint32>(c))) return false;
  TTF_Font* fb = Fallback(pixels, bold);
  return fb && TTF_GlyphIsProvided32(fb, static_cast<Uint32>(c));
}

bool SdlFonts::NeedsFallback(TTF_Font* main, const std::string& text, int pixels, bool bold) {
  for (std::size_t i = 0; i < text.size();) {
    const utf8::CodePoint cp = utf8::At(text, i);
    i += cp.length;
    // ASCII is all DejaVu's; most labels end their check here.
    if (cp.value >= 0x80 && FromFallback(main, cp.value, pixels, bold)) return true;
  }
  return false;
}

// Joined in order, the runs give back the text: "A", two kana and "B" become three runs, main,
// fallback, main. Empty text gives no runs.
std::vector<SdlFonts::Run> SdlFonts::Runs(TTF_Font* main, const std::string& text, int pixels,
                                          bool bold) {
  std::vector<Run> runs;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    bool fallback = false;
    while (end < text.size()) {
      const utf8::CodePoint cp = utf8::At(text, end);
      const bool fb = cp.value >= 0x80 && FromFallback(main, cp.value, pixels, bold);
      // A run's first code point only sets its font. Without `end > i`, a run starting with a
      // fallback character would break off empty and the outer loop would never advance.
      if (end > i && fb != fallback) break;
      fallback = fb;
      end += cp.length;
    }
    runs.push_back({fallback ? Fallback(pixels, bold) : main, text.substr(i, end - i)});
    i = end;
  }
  return runs;
}

int SdlFonts::Width(const std::string& text, int pixels, bool bold) {
  TTF_Font* main = Main(pixels, bold);
  if (!main) return 0;
  int total = 0;
  for (const Run& run : Runs(main, text, pixels, bold)) {
    int w = 0, h = 0;
    if (TTF_SizeUTF8(run.font, run.text.c_str(), &w, &h) == 0) total += w;
  }
  return total;
}

SDL_Surface* SdlFonts::Render(const std::string& text, int pixels, bool bold, int wrap, int align) {
  TTF_Font* main = Main(pixels, bold);
  if (!main) return nullptr;
  if (NeedsFallback(main, text, pixels, bold))
    return RenderMixed(main, text, pixels, bold, wrap, align);
  // Alignment is state of the cached font, which other calls share, so it is set before each
  // drawing.
  TTF_SetFontWrappedAlign(main, align);
  return TTF_RenderUTF8_Blended_Wrapped(main, text.c_str(), kWhite, static_cast<Uint32>(wrap));
}

SDL_Surface* SdlFonts::RenderMixed(TTF_Font* main, const std::string& text, int pixels, bool bold,
                                   int wrap, int align) {
  // Not null here: NeedsFallback has just found a glyph in this same cached font.
  TTF_Font* fb = Fallback(pixels, bold);
  // Lines: the text's own, each broken between words where the next word would pass `wrap`.
  std::vector<std::string> lines;
  std::size_t start = 0;
  // With `<=`, the text after a final newline counts as a line too: "a\n" gives "a" and an empty
  // line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string paragraph = text.substr(start, end - start);
    std::string line;
    std::size_t w = 0;
    while (w <= paragraph.size()) {
      std::size_t space = paragraph.find(' ', w);
      if (space == std::string::npos) space = paragraph.size();
      const std::string word = paragraph.substr(w, space - w);
      const std::string longer = line.empty() ? word : line + " " + word;
      // A word alone is never broken: with `wrap` 100, a word 150 wide gets its own line and the
      // surface grows to 150.
      if (!line.empty() && Width(longer, pixels, bold) > wrap) {
        lines.push_back(line);
        line = word;
      } else {
        line = longer;
      }
      w = space + 1;
    }
    lines.push_back(line);
    start = end + 1;
  }

  // Both fonts share one baseline per line, so the line takes the larger ascent and the larger
  // descent. SDL_ttf gives descents as negative numbers, hence the minus signs.
  const int ascent = std::max(TTF_FontAscent(main), TTF_FontAscent(fb));
  const int descent = std::max(-TTF_FontDescent(main), -TTF_FontDescent(fb));
  const int skip = std::max(TTF_FontLineSkip(main), ascent + descent);
  // Starts at 1 so that empty lines alone still make a surface with a width.
  int width = 1;
  std::vector<int> widths;
  for (const std::string& l : lines) {
    widths.push_back(Width(l, pixels, bold));
    width = std::max(width, widths.back());
  }
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, skip * static_cast<int>(lines.size()),
                                                    32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  // Clear white, so blended glyphs keep their colour where they thin out.
  SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
  for (std::size_t n = 0; n < lines.size(); ++n) {
    // In a surface 100 wide, a line of 60 starts at 20 when centred and at 40 when aligned right.
    int x = align == TTF_WRAPPED_ALIGN_CENTER  ? (width - widths[n]) / 2
            : align == TTF_WRAPPED_ALIGN_RIGHT ? width - widths[n]
                                               : 0;
    const int top = skip * static_cast<int>(n);
    for (const Run& run : Runs(main, lines[n], pixels, bold)) {
      int w = 0, h = 0;
      TTF_SizeUTF8(run.font, run.text.c_str(), &w, &h);
      if (SDL_Surface* s = TTF_RenderUTF8_Blended(run.font, run.text.c_str(), kWhite)) {
        // Lowers the font with the smaller ascent onto the shared baseline: with ascents 15 and
        // 13, its runs start 2 pixels further down.
        SDL_Rect at{x, top + ascent - TTF_FontAscent(run.font), s->w, s->h};
        SDL_BlitSurface(s, nullptr, out, &at);
        SDL_FreeSurface(s);
      }
      // Moves on by the measured width, not the surface's, to match what Width added up.
      x += w;
    }
  }
  return out;
}

}  // namespace arrowsong
