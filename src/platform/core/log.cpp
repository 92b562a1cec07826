/*
 * Log calls of all three levels end in one function that, under a single mutex, counts errors,
 * appends the raw text to a capped record and, with echo on, prints an escaped copy to stderr.
 */
#include "platform/core/log.hpp"

#include <cstdio>
#include <mutex>

#include "platform/core/utf8.hpp"

namespace arrowsong {
namespace {

struct LogState {
  std::mutex mutex;
  std::vector<LogEntry> records;
  int errors = 0;
  bool echo = true;
};

// Built on the first call, so logging already works from another file's static initialiser.
LogState& State() {
  static LogState state;
  return state;
}

void Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  // Counted apart from the records, so the total still includes errors whose lines have since been
  // dropped.
  if (level == LogLevel::Error) ++s.errors;
  // With 10000 lines held, the oldest goes before the new one is added, so the size stays at
  // 10000.
  if (s.records.size() >= Debug::kMaxRecords) s.records.erase(s.records.begin());
  s.records.push_back({level, std::string(text)});
  if (s.echo) {
    const char* prefix = level == LogLevel::Error     ? "error: "
                         : level == LogLevel::Warning ? "warning: "
                                                      : "";
    // Lines may name a song by its title, whose controls must not reach the terminal raw.
    const std::string shown = utf8::Escaped(text, /*keepLines=*/true);
    std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(shown.size()), shown.data());
  }
}

}  // namespace

void Debug::Log(std::string_view text) { Write(LogLevel::Info, text); }
void Debug::LogWarning(std::string_view text) { Write(LogLevel::Warning, text); }
void Debug::LogError(std::string_view text) { Write(LogLevel::Error, text); }

const std::vector<LogEntry>& Debug::Records() { return State().records; }

int Debug::ErrorCount() {
  std::lock_guard lock(State().mutex);
  return State().errors;
}

void Debug::ClearRecords() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.records.clear();
  s.errors = 0;
}

// Searches the unescaped text; an empty needle matches once anything is recorded.
bool Debug::Contains(std::string_view needle) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  for (const LogEntry& e : s.records)
    if (e.text.find(needle) != std::string::npos) return true;
  return false;
}

void Debug::SetEcho(bool echo) {
  std::lock_guard lock(State().mutex);
  State().echo = echo;
}

}  // namespace arrowsong
