#pragma once
// Finds where text stops being JSON, for error messages. Only run once a parse has failed, so it
// favours clarity over speed.

#include <cstddef>
#include <string>
#include <string_view>

namespace arrowsong {

// Nesting deeper than this is refused, as the reader's parser refuses it.
inline constexpr std::size_t kJsonMaxDepth = 1024;

struct JsonSyntaxFault {
  std::size_t offset = 0;  // byte offset of the first byte that cannot belong to a JSON text
  std::string problem;     // empty when the text is well-formed
};

JsonSyntaxFault LocateJsonFault(std::string_view text);

struct JsonLineColumn {
  std::size_t line = 1;    // from 1; lines end at '\n'
  std::size_t column = 1;  // from 1, in characters (UTF-8 sequences count once)
};

JsonLineColumn LineColumnAt(std::string_view text, std::size_t offset);

}  // namespace arrowsong
