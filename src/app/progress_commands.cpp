#include "app/progress_commands.hpp"

#include <optional>

#include <cstdio>
#include <string>
#include <variant>

#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {

constexpr int kFailed = 1;
constexpr int kRefused = 2;

std::string Quote(const std::string& text) {
  std::string quoted = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02x", c);
          quoted += escape;
        } else {
          quoted += static_cast<char>(c);
        }
    }
  }
  return quoted + "\"";
}

// Game keys print bare; anything that would make the line ambiguous is quoted.
std::string KeyText(const std::string& key) {
  bool plain = !key.empty();
  for (unsigned char c : key)
    if (c <= ' ' || c == 0x7f || c == '"' || c == '\\' || c == '=') plain = false;
  return plain ? key : Quote(key);
}

// Opens the store in `dataDir` when it has one; `file` is set either way.
enum class Opened { Yes, NoStore, Failed };

Opened OpenExisting(const std::filesystem::path& dataDir, std::filesystem::path& file) {
  file = Prefs::StoreFileIn(dataDir);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return ec ? Opened::Failed : Opened::NoStore;
  Prefs::OpenFile(file);
  if (Prefs::IsPersistent()) return Opened::Yes;
  Prefs::Close();
  return Opened::Failed;
}

// Opens the store for a command, or says why not and gives the command's exit code.
std::optional<int> OpenOrSay(const std::filesystem::path& dataDir, std::filesystem::path& file,
                             const char* noStoreTail, std::ostream& out) {
  switch (OpenExisting(dataDir, file)) {
    case Opened::NoStore:
      out << "no saved progress in " << file.string() << noStoreTail << "\n";
      return 0;
    case Opened::Failed:
      out << "cannot open the saved progress in " << file.string() << "\n";
      return kFailed;
    case Opened::Yes: break;
  }
  return std::nullopt;
}

}  // namespace

int ProgressShowCommand(const std::filesystem::path& dataDir, std::ostream& out) {
  std::filesystem::path file;
  if (std::optional<int> code = OpenOrSay(dataDir, file, "", out)) return *code;
  std::vector<PrefEntry> entries = Prefs::All();
  Prefs::Close();
  if (entries.empty()) out << "no saved progress in " << file.string() << "\n";
  for (const PrefEntry& e : entries) {
    out << KeyText(e.key) << " = ";
    if (const auto* text = std::get_if<std::string>(&e.value))
      out << Quote(*text);
    else
      out << std::get<int>(e.value);
    out << "\n";
  }
  return 0;
}

int ProgressResetCommand(const std::filesystem::path& dataDir, bool yes, std::ostream& out) {
  std::filesystem::path file = Prefs::StoreFileIn(dataDir);
  if (!yes) {
    out << "progress reset erases all saved progress in " << file.string()
        << "; pass --yes to do it\n";
    return kRefused;
  }
  if (std::optional<int> code = OpenOrSay(dataDir, file, ", nothing to reset", out)) return *code;
  Prefs::Clear();
  // A failed write leaves the store in memory only (and logs why): then the file was not cleared.
  bool cleared = Prefs::IsPersistent();
  Prefs::Close();
  if (!cleared) {
    out << "could not erase the saved progress in " << file.string() << "\n";
    return kFailed;
  }
  out << "saved progress erased in " << file.string() << "\n";
  return 0;
}

}  // namespace arrowsong
