// The saved progress store of the browser build: SQLite has no web build here, so the store lives
// in the page's local storage. The whole store is one value under one storage key, written with a
// single setItem after every change: the browser commits an item whole or not at all, so a tab
// closed at any moment leaves the previous store or the new one, never half of a write. Storage
// that is full or refused (a private window, a blocked site) gives one message on the page and
// one error line, and the game goes on with its progress in memory.
//
// The desktop store is data/prefs.cpp; the semantics in prefs.hpp hold for both.

#include <emscripten.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "platform/core/log.hpp"
#include "platform/data/prefs.hpp"

// Returns the stored text (malloc'd), or 0 when the key is absent; -1 when storage is refused.
EM_JS(char*, aw_store_read, (const char* key),
      { return ArrowsongWeb.storeRead(UTF8ToString(key)); });
// 0 when the item was written; 1 when the storage refused it (full, or not allowed).
EM_JS(int, aw_store_write, (const char* key, const char* value),
      { return ArrowsongWeb.storeWrite(UTF8ToString(key), UTF8ToString(value)); });
EM_JS(void, aw_store_remove, (const char* key), { ArrowsongWeb.storeRemove(UTF8ToString(key)); });
EM_JS(void, aw_store_refused, (), { ArrowsongWeb.storeRefused(); });

namespace arrowsong {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFormatLine = "arrowsong-store 1";

// Keys and values may be any bytes; storage holds text, so they are written as hex.
std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::optional<std::string> Unhex(const std::string& text) {
  if (text.size() % 2) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = text[i + k];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= c - '0';
      else if (c >= 'a' && c <= 'f')
        v |= c - 'a' + 10;
      else
        return std::nullopt;
    }
    out += static_cast<char>(v);
  }
  return out;
}

std::string Serialise(const std::map<std::string, PrefValue>& values) {
  std::string out = kFormatLine;
  out += '\n';
  for (const auto& [key, value] : values) {
    out += Hex(key);
    if (const int* i = std::get_if<int>(&value))
      out += " i" + std::to_string(*i);
    else
      out += " s" + Hex(std::get<std::string>(value));
    out += '\n';
  }
  return out;
}

std::optional<std::map<std::string, PrefValue>> Parse(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kFormatLine) return std::nullopt;
  std::map<std::string, PrefValue> values;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos || space + 1 >= line.size()) return std::nullopt;
    auto key = Unhex(line.substr(0, space));
    if (!key) return std::nullopt;
    const char type = line[space + 1];
    const std::string body = line.substr(space + 2);
    if (type == 'i') {
      char* end = nullptr;
      const long v = std::strtol(body.c_str(), &end, 10);
      if (body.empty() || *end || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
      values[*key] = static_cast<int>(v);
    } else if (type == 's') {
      auto value = Unhex(body);
      if (!value) return std::nullopt;
      values[*key] = std::move(*value);
    } else {
      return std::nullopt;
    }
  }
  return values;
}

struct State {
  std::map<std::string, PrefValue> values;  // byte order, as All() promises
  fs::path file;
  std::string storageKey;  // empty: in memory
  bool opened = false;
  bool warnedImplicitOpen = false;
  bool refusedShown = false;
  // A transaction: its writes reach storage together when the outermost one commits; one that
  // ends without Commit puts the values back as they were.
  int txDepth = 0;
  bool txRollback = false, txDirty = false;
  std::map<std::string, PrefValue> txSnapshot;
  std::function<void(const std::string&)> afterWrite;
  // Why the store cannot take writes (the first reason), and whether a write was kept only here.
  std::string problem;
  bool lostWrite = false;
};

State& S() {
  static State s;
  return s;
}

void EnsureOpen() {
  State& s = S();
  if (s.opened) return;
  s.opened = true;
  if (!s.warnedImplicitOpen) {
    s.warnedImplicitOpen = true;
    Debug::LogWarning("progress store used before one was opened; progress is kept in memory");
  }
}

// The page learns of it once per page load; the game goes on in memory.
void FallBackToMemory(const std::string& reason) {
  State& s = S();
  Debug::LogError("progress store " + s.file.string() + " cannot be used (" + reason +
                  "); progress is kept in memory for this run");
  s.storageKey.clear();
  if (s.problem.empty()) s.problem = reason;
  if (!s.refusedShown) {
    s.refusedShown = true;
    aw_store_refused();
  }
}

void Save() {
  State& s = S();
  if (s.txDepth > 0) {
    s.txDirty = true;
    return;
  }
  if (s.storageKey.empty()) {
    if (!s.file.empty()) s.lostWrite = true;
    return;
  }
  if (aw_store_write(s.storageKey.c_str(), Serialise(s.values).c_str()) != 0) {
    FallBackToMemory("the browser's storage is full or refuses to store it");
    s.lostWrite = true;
  }
}

}  // namespace

int Prefs::GetInt(const std::string& key) {
  EnsureOpen();
  auto it = S().values.find(key);
  const int* v = it == S().values.end() ? nullptr : std::get_if<int>(&it->second);
  return v ? *v : 0;
}

void Prefs::SetInt(const std::string& key, int value) {
  EnsureOpen();
  S().values[key] = value;
  Save();
  if (S().afterWrite) S().afterWrite(key);
}

std::string Prefs::GetString(const std::string& key) {
  EnsureOpen();
  auto it = S().values.find(key);
  const std::string* v = it == S().values.end() ? nullptr : std::get_if<std::string>(&it->second);
  return v ? *v : std::string();
}

void Prefs::SetString(const std::string& key, const std::string& value) {
  EnsureOpen();
  S().values[key] = value;
  Save();
  if (S().afterWrite) S().afterWrite(key);
}

void Prefs::SetAfterWriteForTests(std::function<void(const std::string& key)> hook) {
  S().afterWrite = std::move(hook);
}

Prefs::Transaction::Transaction() {
  State& s = S();
  if (s.txDepth++ > 0) return;
  EnsureOpen();
  s.txSnapshot = s.values;
  s.txRollback = s.txDirty = false;
}

void Prefs::Transaction::Commit() { committed_ = true; }

Prefs::Transaction::~Transaction() {
  State& s = S();
  if (!committed_) s.txRollback = true;
  if (--s.txDepth > 0) return;
  if (s.txRollback)
    s.values = std::move(s.txSnapshot);
  else if (s.txDirty)
    Save();
  s.txSnapshot.clear();
  s.txRollback = s.txDirty = false;
}

std::optional<PrefValue> Prefs::Find(const std::string& key) {
  EnsureOpen();
  auto it = S().values.find(key);
  if (it == S().values.end()) return std::nullopt;
  return it->second;
}

void Prefs::DeleteKey(const std::string& key) {
  EnsureOpen();
  if (S().values.erase(key)) Save();
}

void Prefs::OpenFile(const fs::path& dbFile) {
  Close();
  State& s = S();
  s.opened = true;
  s.file = dbFile;
  s.storageKey = "arrowsong:" + dbFile.string();
  char* text = aw_store_read(s.storageKey.c_str());
  if (text == reinterpret_cast<char*>(-1)) {
    FallBackToMemory("the browser refuses storage to this page");
    return;
  }
  if (!text) return;
  const std::string stored(text);
  std::free(text);
  if (auto values = Parse(stored)) {
    s.values = std::move(*values);
    return;
  }
  // Never lose what was there: keep it aside under its own key, as the desktop moves a bad file.
  const std::string aside = s.storageKey + ".corrupt";
  if (aw_store_write(aside.c_str(), stored.c_str()) != 0) {
    FallBackToMemory("it is not a valid store, and setting it aside failed");
    return;
  }
  Debug::LogWarning("progress store " + dbFile.string() + " is not a valid store; moved aside to " +
                    aside + ", starting a fresh store");
  aw_store_remove(s.storageKey.c_str());
}

void Prefs::OpenMemory() {
  Close();
  S().opened = true;
}

void Prefs::Close() {
  State& s = S();
  s.values.clear();
  s.file.clear();
  s.storageKey.clear();
  s.opened = false;
  s.problem.clear();
  s.lostWrite = false;
}

std::vector<PrefEntry> Prefs::All() {
  EnsureOpen();
  std::vector<PrefEntry> out;
  for (const auto& [key, value] : S().values) out.push_back({key, value});
  return out;
}

void Prefs::Clear() {
  EnsureOpen();
  S().values.clear();
  Save();
}

std::string Prefs::WriteProblem() { return S().problem; }

bool Prefs::LostWrites() { return S().lostWrite; }

bool Prefs::IsPersistent() { return S().opened && !S().storageKey.empty(); }

fs::path Prefs::CurrentFile() { return S().file; }

fs::path Prefs::DefaultDataDir() { return "/arrowsong"; }

fs::path Prefs::StoreFileIn(const fs::path& dataDir) { return dataDir / kStoreFileName; }

}  // namespace arrowsong
