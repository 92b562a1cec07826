/*
 * Prints or erases the saved progress of a data directory, and handles the data directory option
 * for these and the replay commands. Both commands first turn the directory into its store file,
 * and both treat a missing store as success. Showing reads the entries straight from the file,
 * while resetting opens the store as the shared Prefs state, so each path after that open has to
 * close it again.
 */
#include "app/progress_commands.hpp"

#include <CLI/CLI.hpp>

#include <optional>

#include <cstdio>
#include <string>
#include <variant>

#include "content/settings.hpp"
#include "platform/data/prefs.hpp"

namespace arrowsong {
namespace {

// A caller can tell a store that could not be read or erased (1) from a reset that was not
// confirmed (2).
constexpr int kFailed = 1;
constexpr int kRefused = 2;

std::string Quote(const std::string& text) {
  std::string quoted = "\"";
  // Reading bytes as unsigned keeps UTF-8 text whole: with a signed char, 0xC3 would be negative,
  // pass the c < 0x20 test and be escaped. Here only real control bytes are, so 0x1b becomes \x1b.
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
  // An empty key counts as not plain, so it prints as "" instead of leaving nothing before the
  // equals sign.
  bool plain = !key.empty();
  for (unsigned char c : key)
    if (c <= ' ' || c == 0x7f || c == '"' || c == '\\' || c == '=') plain = false;
  return plain ? key : Quote(key);
}

}  // namespace

int ProgressShowCommand(const std::filesystem::path& dataDir, std::ostream& out) {
  // Read only: showing must never create, move aside or change a file, and a read-only store
  // shows as well as any.
  const std::filesystem::path file = Prefs::StoreFileIn(dataDir);
  std::error_code ec;
  // exists() also returns false when the lookup itself fails, so ec separates "not there" (0) from
  // "could not look" (1).
  if (!std::filesystem::exists(file, ec)) {
    if (ec) {
      out << "cannot open the saved progress in " << file.string() << ": " << ec.message() << "\n";
      return kFailed;
    }
    out << "no saved progress in " << file.string() << "\n";
    return 0;
  }
  std::string why;
  const std::optional<std::vector<PrefEntry>> entries = Prefs::ReadFileEntries(file, why);
  if (!entries) {
    out << "cannot open the saved progress in " << file.string() << ": " << why << "\n";
    return kFailed;
  }
  // A store that exists but holds nothing gets the same message as a missing one, and the loop
  // below then prints nothing.
  if (entries->empty()) out << "no saved progress in " << file.string() << "\n";
  for (const PrefEntry& e : *entries) {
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
  // This test comes before the store is opened, so a call without --yes changes nothing.
  if (!yes) {
    out << "progress reset erases all saved progress in " << file.string()
        << "; pass --yes to do it\n";
    return kRefused;
  }
  std::error_code ec;
  // Only a certain absence ends here. If the lookup failed, the code goes on and lets the open
  // below decide.
  if (!std::filesystem::exists(file, ec) && !ec) {
    out << "no saved progress in " << file.string() << ", nothing to reset\n";
    return 0;
  }
  Prefs::OpenFile(file);
  // A store that is not persistent would take the deletions in memory only. It is closed first,
  // then the file is read directly to choose between the "cannot be written" and "cannot be
  // opened" messages.
  if (!Prefs::IsPersistent()) {
    Prefs::Close();
    std::string why;
    const bool readable = Prefs::ReadFileEntries(file, why).has_value();
    out << "cannot erase the saved progress in " << file.string()
        << (readable ? ": it cannot be written (it is still readable with progress show)"
                     : ": it cannot be opened (" + why + ")")
        << "\n";
    return kFailed;
  }
  {
    // One transaction: the progress goes all at once or not at all.
    Prefs::Transaction tx;
    for (const PrefEntry& e : Prefs::All())
      if (!settings::IsSettingsKey(e.key)) Prefs::DeleteKey(e.key);
    tx.Commit();
  }
  // A failed write leaves the store in memory only (and logs why): then the file was not cleared.
  const bool cleared = Prefs::IsPersistent() && !Prefs::LostWrites();
  // The outcome is taken before closing, because both questions are about the store while it is
  // open.
  Prefs::Close();
  if (!cleared) {
    out << "could not erase the saved progress in " << file.string() << "\n";
    return kFailed;
  }
  out << "saved progress erased in " << file.string()
      << " (settings and key bindings kept: `settings reset` restores those)\n";
  return 0;
}

std::string CheckDataDirOption(const std::string& text) {
  // CLI11 takes an empty result as a pass and any other text as the error to show.
  if (text.empty())
    return "the data directory must not be empty (leave the option out for the default)";
  return "";
}

void AddDataDirOption(std::initializer_list<CLI::App*> commands, std::filesystem::path& dir) {
  // All the commands write to the same variable, which CLI11 holds by reference, so dir must
  // outlive the parsing.
  for (CLI::App* command : commands)
    command->add_option("--data-dir", dir, "Data directory")->check(CheckDataDirOption);
}

std::filesystem::path CommandDataDir(const std::filesystem::path& own,
                                     const std::filesystem::path& beforeCommand) {
  // With `--data-dir a` before the command and `--data-dir b` after it, b wins; an empty path
  // means the option was not given.
  if (!own.empty()) return own;
  if (!beforeCommand.empty()) return beforeCommand;
  return Prefs::DefaultDataDir();
}

}  // namespace arrowsong
