#pragma once
// The JSON summary written by --report.

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace arrowsong {

class Report {
 public:
  // Parts of the game add their own sections ("songs", "ads"); each is asked for its JSON when
  // the report is written.
  using Section = std::function<nlohmann::json()>;
  static void AddSection(const std::string& key, Section section);

  // Frames, simulated and wall seconds, active scene, error-log count, whether the save store takes
  // writes, and every section.
  static nlohmann::json Build(long frames, double simulatedSeconds, double wallSeconds);
  static void Write(const std::filesystem::path& file, const nlohmann::json& report);
};

}  // namespace arrowsong
