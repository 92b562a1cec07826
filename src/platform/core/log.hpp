#pragma once
// The debug log: plain lines to stderr, plus an in-memory record that tests and the run report
// read.

#include <string>
#include <string_view>
#include <vector>

namespace arrowsong {

enum class LogLevel { Info, Warning, Error };

struct LogEntry {
  LogLevel level;
  std::string text;
};

class Debug {
 public:
  static void Log(std::string_view text);
  static void LogWarning(std::string_view text);
  static void LogError(std::string_view text);

  static const std::vector<LogEntry>& Records();
  static int ErrorCount();
  static void ClearRecords();
  // True when any recorded line contains `needle`.
  static bool Contains(std::string_view needle);
  // Stderr output can be silenced (tests, benchmarks); the record is always kept.
  static void SetEcho(bool echo);
  // Older lines are dropped past this many, so a long run cannot grow the record without bound.
  static constexpr size_t kMaxRecords = 10000;
};

}  // namespace arrowsong
