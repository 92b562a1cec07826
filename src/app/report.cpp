#include "app/report.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

#include "content/play_rate.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {

// Created on first use, so a section can be registered even while other static objects are being
// built.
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
  // False when progress is not reaching the disk (a read-only or full store kept in memory).
  r["storeWritable"] = Prefs::IsPersistent();
  // The rate the run's songs are chosen at (--rate); each song's entry says the one it played at.
  r["rate"] = play_rate::RunRate();
  for (const auto& [key, section] : Sections()) r[key] = section();
  return r;
}

void Report::Write(const std::filesystem::path& file, const nlohmann::json& report) {
  // Written beside under a fresh name (never through a link or file already there) and renamed
  // over its path, so a reader never sees half a report.
  std::string tmp = file.string() + ".XXXXXX";
  // mkstemp fills in the X's in place, so tmp now holds the real name. It lies in the target's
  // directory because a rename cannot cross file systems.
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0)
    throw std::runtime_error("cannot write report " + file.string() + ": " + std::strerror(errno));
  const std::string text = report.dump(2) + "\n";
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, since close and unlink may change errno.
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      throw std::runtime_error("cannot write report " + file.string() + ": " + why);
    }
    // A write may take only part of the text; the loop carries on from there.
    written += static_cast<size_t>(n);
  }
  ::fchmod(fd, 0644);
  ::close(fd);
  std::error_code ec;
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    ::unlink(tmp.c_str());
    throw std::runtime_error("cannot write report " + file.string() + ": " + ec.message());
  }
}

}  // namespace arrowsong
