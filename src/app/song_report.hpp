#pragma once
// One JSON object per song played, for the run report's "songs" array.

#include <cstddef>

#include <nlohmann/json.hpp>

namespace arrowsong {

// Starts collecting (idempotent). Each end decision of a song adds one object.
void InstallSongReport();
nlohmann::json SongReports();
size_t SongReportCount();
// Songs that could not start (result "error").
size_t SongErrorCount();
void ClearSongReports();

}  // namespace arrowsong
