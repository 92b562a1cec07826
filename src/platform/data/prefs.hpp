#pragma once
// The saved progress store: a persistent key-value store of 32-bit integers and strings, backed by
// an SQLite file in the data directory (or an in-memory database for tests).
//
// Semantics the game relies on:
// - An absent key reads 0 from GetInt and "" from GetString.
// - Keys are case-sensitive and compared byte for byte; keys and values are data, any bytes.
// - A key holds one value of one type. Writing an int over a string key (or the reverse) replaces
//   it. GetInt of a string-valued key reads 0 and GetString of an int-valued key reads "", exactly
//   as if the key were absent: values are never converted.
// - Every write is committed to the file before it returns, so it survives the process being
//   killed at any moment afterwards.
// - The game never crashes on its own save: a file that is not a valid store is moved aside with a
//   warning and a fresh store starts; a store that cannot be opened or written at all is replaced
//   by an in-memory one for the rest of the run, with an error line. Reads and writes then go on
//   there, and WriteProblem and LostWrites say so, for the game to tell the player.
// - Any number of copies of the game may open one store at once, on a new or an existing data
//   directory: opening is serialised, and every write of each is kept.
// - Used before any store was opened, it works on an in-memory store (with a warning, once).
//
// All calls may come from any thread; the game uses only the main thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace arrowsong {

using PrefValue = std::variant<int, std::string>;

struct PrefEntry {
  std::string key;
  PrefValue value;

  bool IsString() const { return std::holds_alternative<std::string>(value); }
  friend bool operator==(const PrefEntry&, const PrefEntry&) = default;
};

class Prefs {
 public:
  Prefs() = delete;

  // The store file's name inside the data directory.
  static constexpr const char* kStoreFileName = "progress.db";

  static int GetInt(const std::string& key);
  static void SetInt(const std::string& key, int value);
  static std::string GetString(const std::string& key);
  static void SetString(const std::string& key, const std::string& value);
  // The stored value with its type, or nothing when the key is absent.
  static std::optional<PrefValue> Find(const std::string& key);
  // Removes one key (nothing happens when it is absent).
  static void DeleteKey(const std::string& key);

  // Makes the reads and writes of its lifetime one SQLite transaction (BEGIN IMMEDIATE): another
  // process on the same store waits for it (up to a busy timeout) rather than interleaving, so a
  // read-modify-write never loses a concurrent one, and its writes commit together or not at all.
  // Destroyed without Commit (an exception ended the step), its writes are rolled back. A
  // transaction opened inside another joins it. It holds the store's lock: keep it short and on
  // one thread.
  class Transaction {
   public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

   private:
    bool committed_ = false;
  };

  // Tests only: called after each SetInt and SetString with its key (e.g. to kill the process
  // between two writes). Empty by default.
  static void SetAfterWriteForTests(std::function<void(const std::string& key)> hook);

  // Opens (creating it and its directories as needed) the store file, closing any open store.
  static void OpenFile(const std::filesystem::path& dbFile);
  // A fresh, empty in-memory store, closing any open store.
  static void OpenMemory();
  static void Close();

  // Every stored key with its value, sorted by key (byte order).
  static std::vector<PrefEntry> All();
  // The entries of a store file, read without opening it for writing: nothing is created, moved
  // aside or changed, and a read-only file or directory reads as well. Nothing (with `why` set)
  // when the file is not a readable store.
  static std::optional<std::vector<PrefEntry>> ReadFileEntries(const std::filesystem::path& dbFile,
                                                               std::string& why);
  // A memory store holding a copy of a store file, read as ReadFileEntries reads (nothing created,
  // moved aside or changed), for a command that only shows values; empty when there is no file.
  // False (with `why` set, and no store open) when the file is not a readable store.
  static bool OpenCopyOf(const std::filesystem::path& dbFile, std::string& why);
  // Removes every key.
  static void Clear();

  // True while the open store is a file that accepts writes (false for memory and fallbacks).
  static bool IsPersistent();
  // Why the store's file cannot take writes (it could not be opened for writing, or a write failed
  // since), said once: the first reason found. Empty while it takes them, and for a memory store.
  static std::string WriteProblem();
  // True when a write (or a commit) since the store was opened reached only the memory copy, so
  // it will not be there at the next start.
  static bool LostWrites();
  // The file the store was asked to open, also after a fall-back to memory; empty after
  // OpenMemory or when none is open.
  static std::filesystem::path CurrentFile();

  // $XDG_DATA_HOME/arrowsong, or $HOME/.local/share/arrowsong when XDG_DATA_HOME is unset, empty
  // or relative (the XDG rule: relative paths are ignored).
  static std::filesystem::path DefaultDataDir();
  // dataDir / kStoreFileName.
  static std::filesystem::path StoreFileIn(const std::filesystem::path& dataDir);
};

}  // namespace arrowsong
