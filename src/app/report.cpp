#include "app/report.hpp"

#include <fstream>
#include <map>
#include <stdexcept>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"

namespace arrowsong {
namespace {

std::map<std::string, Report::Section>& Sections() {
  static std::map<std::string, Report::Section> s;
  return s;
}

}  // namespace

void Report::AddSection(const std::string& key, Section section) {
  Sections()[key] = std::move(section);
}

nlohmann::json Report::Build(long frames, double simulatedSeconds, double wallSeconds) {
  nlohmann::json r;
  r["frames"] = frames;
  r["simulatedSeconds"] = simulatedSeconds;
  r["wallSeconds"] = wallSeconds;
  r["activeScene"] = Engine::Exists() ? SceneManager::ActiveSceneName() : "";
  r["errorLogCount"] = Debug::ErrorCount();
  for (const auto& [key, section] : Sections()) r[key] = section();
  return r;
}

void Report::Write(const std::filesystem::path& file, const nlohmann::json& report) {
  // Write beside and rename, so a reader never sees half a report.
  const std::filesystem::path tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write report " + file.string());
    out << report.dump(2) << '\n';
    if (!out) throw std::runtime_error("cannot write report " + file.string());
  }
  std::filesystem::rename(tmp, file);
}

}  // namespace arrowsong
