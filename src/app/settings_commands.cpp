/*
 * Carries out the settings subcommands on the process-wide Prefs store. Each command opens the
 * store in the way it needs, reads or changes it through the settings and consent functions, and
 * closes it through a Closer on the way out. A change is reported as made only after Stored has
 * found no lost writes. AddSettingsCommands declares the options and returns a function to be
 * called once the command line is parsed, which picks the command and gives its exit code.
 */
#include "app/settings_commands.hpp"

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "app/harness.hpp"
#include "app/progress_commands.hpp"
#include "content/settings.hpp"
#include "platform/data/prefs.hpp"
#include "services/consent.hpp"

namespace arrowsong {
namespace {

// Exit codes: kFailed when the store cannot be opened or a change is not stored, kRefused when the
// request itself is turned down.
constexpr int kFailed = 1;
constexpr int kRefused = 2;
constexpr std::string_view kKeysPrefix = "keys.";
// The answer to the consent gate, beside the settings.
constexpr std::string_view kConsent = "consent";

// Opens (and, when asked, creates) the store in `dataDir` for writing; false, with why, when it
// cannot take writes.
bool OpenForWriting(const std::filesystem::path& dataDir, bool create, bool& existed,
                    std::string& why) {
  const std::filesystem::path file = Prefs::StoreFileIn(dataDir);
  std::error_code ec;
  existed = std::filesystem::exists(file, ec);
  // With no file and no wish to create one, an empty store in memory stands in, so the disk stays
  // untouched and the caller can close it like any other.
  if (!existed && !create) {
    Prefs::OpenMemory();
    return true;
  }
  // The error code is not looked at; whether the store is persistent after OpenFile decides the
  // outcome.
  if (create) std::filesystem::create_directories(dataDir, ec);
  Prefs::OpenFile(file);
  if (Prefs::IsPersistent()) return true;
  // The reason is read before the store is closed. Closing happens here because callers set up
  // their Closer only after a successful open.
  why = Prefs::WriteProblem();
  Prefs::Close();
  return false;
}

// "cannot open the settings in FILE: why" (or without the why when there is none).
std::string CannotOpen(const std::filesystem::path& dataDir, const std::string& why) {
  return "cannot open the settings in " + Prefs::StoreFileIn(dataDir).string() +
         (why.empty() ? "" : ": " + why);
}

// After a change: false, with the message, when it did not reach the disk.
bool Stored(const std::filesystem::path& dataDir, std::ostream& err) {
  if (!Prefs::LostWrites()) return true;
  err << "arrowsong: the change was not stored in " << Prefs::StoreFileIn(dataDir).string() << " ("
      << Prefs::WriteProblem() << ")\n";
  return false;
}

// Closes the store on every return path. Declare it only after the open has succeeded.
struct Closer {
  ~Closer() { Prefs::Close(); }
};

// Gives the number without checking its range, which is the caller's part. The words count only
// for a setting that runs from 0 to 1: "on" gives 1 there and nothing for a range such as 0 to
// 100.
std::optional<int> ParseValue(const settings::Info& info, const std::string& text) {
  int value = 0;
  if (ParseWholeNumber(text, value)) return value;
  if (info.min == 0 && info.max == 1) {
    if (text == "on" || text == "true") return 1;
    if (text == "off" || text == "false") return 0;
  }
  return std::nullopt;
}

}  // namespace

int SettingsShowCommand(const std::filesystem::path& dataDir, std::ostream& out) {
  // Read only: a copy of the store is shown, so showing never creates, moves aside or changes a
  // file, and a read-only store shows as well as any.
  const std::filesystem::path file = Prefs::StoreFileIn(dataDir);
  // With an error code, exists() reports false on an error instead of throwing.
  std::error_code ec;
  const bool existed = std::filesystem::exists(file, ec);
  std::string why;
  if (!Prefs::OpenCopyOf(file, why)) {
    out << CannotOpen(dataDir, why) << "\n";
    return kFailed;
  }
  Closer closer;
  if (!existed) out << "no saved settings in " << dataDir.string() << "; these are the defaults\n";
  for (const settings::Info& info : settings::All())
    out << info.name << " = " << settings::Get(info.id) << "  (" << info.min << " to " << info.max
        << ", default " << info.def << "; " << info.help << ")\n";
  for (const settings::ActionInfo& a : settings::Actions())
    out << kKeysPrefix << a.name << " = \"" << settings::BindingText(a.action) << "\"  ("
        << a.keySlots << (a.keySlots == 1 ? " key" : " keys") << ", " << a.padSlots
        << (a.padSlots == 1 ? " pad button" : " pad buttons") << ")\n";
  out << kConsent << " = " << consent::Name(consent::Stored())
      << "  (agreed or declined; declined: only general ads, none chosen for the player)\n";
  return 0;
}

int SettingsSetCommand(const std::filesystem::path& dataDir, const std::string& key,
                       const std::string& value, std::ostream& out, std::ostream& err) {
  const settings::Info* info = settings::Find(key);
  // rfind with position 0 matches only at the start of the key, so "keys.left" looks up the action
  // "left".
  const settings::ActionInfo* action = key.rfind(kKeysPrefix, 0) == 0
                                           ? settings::FindAction(key.substr(kKeysPrefix.size()))
                                           : nullptr;
  const bool isConsent = key == kConsent;
  if (!info && !action && !isConsent) {
    err << "arrowsong: no setting named \"" << key << "\"; `arrowsong settings show` lists them\n";
    return kRefused;
  }
  // Parsed whatever the key is, but an empty answer matters only when the key is consent.
  const std::optional<consent::Choice> answer = consent::Parse(value);
  if (isConsent && !answer) {
    err << "arrowsong: consent must be agreed or declined, not \"" << value << "\"\n";
    return kRefused;
  }
  std::optional<int> number;
  if (info) {
    number = ParseValue(*info, value);
    if (!number || *number < info->min || *number > info->max) {
      err << "arrowsong: " << info->name << " must be a whole number from " << info->min << " to "
          << info->max << ", not \"" << value << "\"\n";
      return kRefused;
    }
  }
  // Unknown keys, bad consent answers and bad numbers have returned by now, so they never create a
  // directory or a store. A binding's text is checked later, by SetBindingText.
  bool existed = false;
  std::string why;
  if (!OpenForWriting(dataDir, true, existed, why)) {
    err << "arrowsong: " << CannotOpen(dataDir, why) << "\n";
    return kFailed;
  }
  Closer closer;
  // Each branch keeps the same order: change, check that it was stored, then print. Printing
  // earlier could announce a value that never reached the disk.
  if (isConsent) {
    consent::Set(*answer);
    if (!Stored(dataDir, err)) return kFailed;
    out << kConsent << " = " << consent::Name(consent::Stored()) << "\n";
    return 0;
  }
  if (info) {
    settings::Set(info->id, *number);
    if (!Stored(dataDir, err)) return kFailed;
    out << info->name << " = " << *number << "\n";
    return 0;
  }
  // Only a binding gets this far, so action is not null here. A returned text is the reason for
  // refusing the controls.
  if (std::optional<std::string> refused = settings::SetBindingText(action->action, value)) {
    err << "arrowsong: " << kKeysPrefix << action->name << ": " << *refused << "\n";
    return kRefused;
  }
  if (!Stored(dataDir, err)) return kFailed;
  // Prints the binding as the settings give it back, which need not be spelled as it was typed.
  out << kKeysPrefix << action->name << " = \"" << settings::BindingText(action->action) << "\"\n";
  return 0;
}

int SettingsResetCommand(const std::filesystem::path& dataDir, bool yes, std::ostream& out) {
  // Returns before the store is opened, so a reset without --yes touches nothing.
  if (!yes) {
    out << "settings reset restores every setting and binding to its default; pass --yes to do "
           "it\n";
    return kRefused;
  }
  bool existed = false;
  std::string why;
  // Passing false keeps a reset from creating a store just to fill it with defaults; a missing
  // file is a success with nothing to do.
  if (!OpenForWriting(dataDir, false, existed, why)) {
    out << CannotOpen(dataDir, why) << "\n";
    return kFailed;
  }
  Closer closer;
  if (!existed) {
    out << "no saved settings in " << dataDir.string() << ", nothing to reset\n";
    return 0;
  }
  settings::ResetAll();
  // This command has a single stream, so the failure message goes to it too.
  if (!Stored(dataDir, out)) return kFailed;
  out << "every setting is back to its default\n";
  return 0;
}

std::function<std::optional<int>()> AddSettingsCommands(CLI::App& app,
                                                        const std::filesystem::path& runDataDir) {
  // The parser writes into these fields through references taken below, so they must outlive this
  // function. Only the returned function shares ownership of them: keep it until parsing is over.
  struct Chosen {
    std::filesystem::path dataDir;
    std::string key, value;
    bool yes = false;
    CLI::App *show = nullptr, *set = nullptr, *reset = nullptr;
  };
  auto c = std::make_shared<Chosen>();
  auto* cmd = app.add_subcommand("settings", "Show, change or reset the player's settings");
  // `settings` alone is an error: exactly one of show, set and reset must follow.
  cmd->require_subcommand(1);
  c->show = cmd->add_subcommand("show", "List every setting and binding with its range");
  c->set = cmd->add_subcommand("set", "Store one setting (checked) or a lane's bindings");
  c->set->add_option("KEY", c->key, "A setting's name, or keys.ACTION")->required();
  c->set->add_option("VALUE", c->value, "A whole number (on/off for toggles), or controls")
      ->required();
  c->reset = cmd->add_subcommand("reset", "Restore every setting and binding to its default");
  c->reset->add_flag("--yes", c->yes, "Really restore them");
  AddDataDirOption({c->show, c->set, c->reset}, c->dataDir);
  // runDataDir is held by reference because parsing fills it after this function returns; the
  // caller's path must live until the returned function has run.
  return [c, &runDataDir]() -> std::optional<int> {
    const std::filesystem::path dir = CommandDataDir(c->dataDir, runDataDir);
    // A CLI::App converts to true when it was chosen on the command line.
    if (*c->show) return SettingsShowCommand(dir, std::cout);
    if (*c->set) return SettingsSetCommand(dir, c->key, c->value, std::cout, std::cerr);
    if (*c->reset) return SettingsResetCommand(dir, c->yes, std::cout);
    return std::nullopt;
  };
}

}  // namespace arrowsong
