#pragma once
// `arrowsong content check [--assets DIR]`: prints each violation of the content's invariants.

#include <filesystem>
#include <ostream>

namespace arrowsong {

// Checks the content under `assets` (the default asset root when empty). Prints one line per
// violation and returns 1, or prints "content: ok" and returns 0.
int ContentCheckCommand(const std::filesystem::path& assets, std::ostream& out);

}  // namespace arrowsong
