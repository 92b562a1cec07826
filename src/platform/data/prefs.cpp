#include "platform/data/prefs.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/core/log.hpp"

namespace arrowsong {
namespace fs = std::filesystem;

namespace {

// Stamped into the file header so that a foreign SQLite file is never taken for a store.
constexpr int kApplicationId = 0x41525753;  // "ARWS"
constexpr int kSchemaVersion = 1;
// Another running copy of the game may hold the write lock for a moment; waiters poll with growing
// sleeps, so the limit is generous to keep a busy moment from sending a store to memory.
constexpr int kBusyTimeoutMs = 10000;

// STRICT with ANY keeps each value exactly as bound (an int stays an int, "5" stays text); the
// default BINARY collation makes keys case-sensitive and sorts them in byte order.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value ANY NOT NULL) "
    "STRICT, WITHOUT ROWID";

// A statement failed; `code` is SQLite's primary result code.
struct SqlError : std::runtime_error {
  SqlError(int code, const std::string& what) : std::runtime_error(what), code(code) {}
  int code;
};

// The file is readable but is not a store of ours (garbage, truncated, another program's database).
struct InvalidStore : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(sqlite3* db, int rc, const std::string& what) {
  std::string message = what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  int primary = rc & 0xff;
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) throw InvalidStore(message);
  throw SqlError(primary, message);
}

// Resets a cached statement when the call that used it ends, however it ends.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~StatementUse() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

// Runs a statement that needs no parameters, to its end, and returns its first column of its first
// row as text ("" when it returns no row).
std::string ExecOnce(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) Fail(db, rc, std::string("preparing \"") + sql + "\"");
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(stmt, sqlite3_finalize);
  std::string first;
  bool haveRow = false;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (!haveRow && sqlite3_column_count(stmt) > 0) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      if (text) first.assign(text, static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    }
    haveRow = true;
  }
  if (rc != SQLITE_DONE) Fail(db, rc, std::string("running \"") + sql + "\"");
  return first;
}

bool IsBusy(int code) { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }

// Runs `step` again while another copy of the game holds a lock it needs, up to the busy limit.
// SQLite's own busy wait does not cover every case (changing the journal mode takes the file's
// exclusive lock at once and reports "database is locked" while anyone else reads it).
template <class Step>
auto RetryWhileBusy(Step step) -> decltype(step()) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    try {
      return step();
    } catch (const SqlError& e) {
      if (!IsBusy(e.code) || std::chrono::steady_clock::now() >= deadline) throw;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

int ClampToInt(sqlite3_int64 v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// What a row holds. Only ints and text are ever written; a real or a blob (a hand-edited file)
// reads as the nearest of the two rather than failing.
using Stored = std::variant<std::monostate, int, std::string>;

Stored Decode(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return ClampToInt(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT: {
      double d = sqlite3_column_double(stmt, column);
      if (!(d == d)) return 0;
      if (d >= static_cast<double>(INT_MAX)) return INT_MAX;
      if (d <= static_cast<double>(INT_MIN)) return INT_MIN;
      return static_cast<int>(d);
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
      return std::string(bytes ? bytes : "",
                         static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
    }
    default: return std::monostate{};
  }
}

// One open database with its cached statements.
class Store {
 public:
  // Takes ownership of `db`, which must already hold the prefs table.
  Store(sqlite3* db, fs::path file, bool persistent)
      : db_(db), file_(std::move(file)), persistent_(persistent) {
    get_ = Prepare("SELECT value FROM prefs WHERE key = ?1");
    put_ = Prepare(
        "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
        "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    all_ = Prepare("SELECT key, value FROM prefs ORDER BY key");
    clear_ = Prepare("DELETE FROM prefs");
    delete_ = Prepare("DELETE FROM prefs WHERE key = ?1");
  }
  ~Store() {
    for (sqlite3_stmt* stmt : {get_, put_, all_, clear_, delete_}) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  sqlite3* db() const { return db_; }
  const fs::path& file() const { return file_; }
  bool persistent() const { return persistent_; }

  Stored Get(const std::string& key) {
    StatementUse use(get_);
    BindText(get_, 1, key);
    int rc = sqlite3_step(get_);
    if (rc == SQLITE_ROW) return Decode(get_, 0);
    if (rc != SQLITE_DONE) Fail(db_, rc, "reading \"" + key + "\"");
    return std::monostate{};
  }

  void PutInt(const std::string& key, int value) {
    StatementUse use(put_);
    BindText(put_, 1, key);
    Check(sqlite3_bind_int(put_, 2, value), "binding");
    Finish(put_, "writing \"" + key + "\"");
  }

  void PutString(const std::string& key, const std::string& value) {
    StatementUse use(put_);
    BindText(put_, 1, key);
    BindText(put_, 2, value);
    Finish(put_, "writing \"" + key + "\"");
  }

  std::vector<PrefEntry> All() {
    StatementUse use(all_);
    std::vector<PrefEntry> entries;
    int rc;
    while ((rc = sqlite3_step(all_)) == SQLITE_ROW) {
      Stored key = Decode(all_, 0);
      Stored value = Decode(all_, 1);
      PrefEntry entry;
      if (auto* k = std::get_if<std::string>(&key)) entry.key = *k;
      if (auto* s = std::get_if<std::string>(&value)) {
        entry.value = *s;
      } else if (auto* i = std::get_if<int>(&value)) {
        entry.value = *i;
      } else {
        continue;
      }
      entries.push_back(std::move(entry));
    }
    if (rc != SQLITE_DONE) Fail(db_, rc, "listing the keys");
    return entries;
  }

  void Clear() {
    StatementUse use(clear_);
    Finish(clear_, "clearing the store");
  }

  void Delete(const std::string& key) {
    StatementUse use(delete_);
    BindText(delete_, 1, key);
    Finish(delete_, "removing \"" + key + "\"");
  }

 private:
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
      for (sqlite3_stmt* s : {get_, put_, all_, clear_, delete_}) sqlite3_finalize(s);
      std::string message = std::string("preparing \"") + sql + "\": " + sqlite3_errmsg(db_);
      sqlite3_close_v2(db_);
      throw SqlError(rc & 0xff, message);
    }
    return stmt;
  }

  // The bound bytes must outlive the step; StatementUse clears the binding before they go.
  void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    Check(sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8),
          "binding");
  }

  void Check(int rc, const char* what) {
    if (rc != SQLITE_OK) Fail(db_, rc, what);
  }

  // Runs a write to completion. In autocommit mode SQLITE_DONE means committed (and, with
  // synchronous=FULL, synced to the WAL).
  void Finish(sqlite3_stmt* stmt, const std::string& what) {
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) Fail(db_, rc, what);
  }

  sqlite3* db_;
  fs::path file_;
  bool persistent_;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* all_ = nullptr;
  sqlite3_stmt* clear_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
};

// Closes a connection unless it is handed on.
struct Connection {
  sqlite3* db = nullptr;
  Connection() = default;
  Connection(Connection&& other) noexcept : db(other.Release()) {}
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      if (db) sqlite3_close_v2(db);
      db = other.Release();
    }
    return *this;
  }
  ~Connection() {
    if (db) sqlite3_close_v2(db);
  }
  sqlite3* Release() { return std::exchange(db, nullptr); }
};

// An in-memory store, holding a copy of `seedFrom` when it can be read.
std::unique_ptr<Store> OpenMemoryStore(fs::path file, sqlite3* seedFrom, bool* seeded = nullptr) {
  Connection conn;
  int rc =
      sqlite3_open_v2(":memory:", &conn.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) Fail(conn.db, rc, "opening an in-memory store");
  sqlite3_extended_result_codes(conn.db, 1);
  bool copied = false;
  if (seedFrom) {
    if (sqlite3_backup* backup = sqlite3_backup_init(conn.db, "main", seedFrom, "main")) {
      copied = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
      copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
    }
    if (!copied) {
      // A half-done copy may leave anything behind: start from nothing instead.
      sqlite3_close_v2(conn.Release());
      rc = sqlite3_open_v2(":memory:", &conn.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr);
      if (rc != SQLITE_OK) Fail(conn.db, rc, "opening an in-memory store");
    }
  }
  if (copied) {
    // The copy is only usable when it is a store of ours.
    sqlite3_stmt* probe = nullptr;
    if (sqlite3_prepare_v2(conn.db, "SELECT key, value FROM prefs", -1, &probe, nullptr) !=
        SQLITE_OK)
      copied = false;
    sqlite3_finalize(probe);
    if (!copied) ExecOnce(conn.db, "DROP TABLE IF EXISTS prefs");
  }
  ExecOnce(conn.db, kCreateTable);
  if (seeded) *seeded = copied;
  return std::make_unique<Store>(conn.Release(), std::move(file), false);
}

// Checks that an opened file is a store of ours. Returns true when it is empty and must be set up.
// Throws InvalidStore when it is not a store, SqlError when it cannot be read.
bool CheckIsStoreNow(sqlite3* db) {
  std::string check = ExecOnce(db, "PRAGMA quick_check");
  if (check != "ok") throw InvalidStore("integrity check failed: " + check);
  int applicationId = std::atoi(ExecOnce(db, "PRAGMA application_id").c_str());
  int version = std::atoi(ExecOnce(db, "PRAGMA user_version").c_str());
  int objects = std::atoi(ExecOnce(db, "SELECT count(*) FROM sqlite_schema").c_str());
  if (applicationId == 0 && version == 0 && objects == 0) return true;
  if (applicationId != kApplicationId)
    throw InvalidStore("a database of another program (application id " +
                       std::to_string(applicationId) + ")");
  if (version != kSchemaVersion)
    throw InvalidStore("schema version " + std::to_string(version) + ", expected " +
                       std::to_string(kSchemaVersion));
  sqlite3_stmt* probe = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &probe, nullptr);
  sqlite3_finalize(probe);
  if (rc != SQLITE_OK) throw InvalidStore(std::string("no prefs table: ") + sqlite3_errmsg(db));
  return false;
}

// The same, every question answered from one snapshot: another copy that is creating the store
// commits its table and its stamps together, and asked one by one they could straddle that commit
// and make a half-made store look like another program's.
bool CheckIsStore(sqlite3* db) {
  if (!sqlite3_get_autocommit(db)) return CheckIsStoreNow(db);
  RetryWhileBusy([&] { return ExecOnce(db, "BEGIN"); });
  try {
    const bool fresh = RetryWhileBusy([&] { return CheckIsStoreNow(db); });
    ExecOnce(db, "COMMIT");
    return fresh;
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

struct OpenResult {
  std::unique_ptr<Store> store;
  // Set when the file is a store that can be read but not written: why, and the connection to
  // copy its contents from into a memory fall-back.
  std::string unwritableReason;
  Connection unwritable;
};

// Opens and, when new, sets up the store file. Throws InvalidStore, or SqlError when the file
// cannot be read.
OpenResult ConnectFile(const fs::path& file) {
  OpenResult result;
  Connection conn;
  int rc =
      sqlite3_open_v2(file.c_str(), &conn.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) Fail(conn.db, rc, "opening");
  sqlite3_extended_result_codes(conn.db, 1);
  sqlite3_busy_timeout(conn.db, kBusyTimeoutMs);
  try {
    if (sqlite3_db_readonly(conn.db, "main") == 1) throw SqlError(SQLITE_READONLY, "read-only");
    // Judged and, when new, set up under the write lock: a copy starting at the same moment waits
    // here and then finds a whole store, never one half made.
    RetryWhileBusy([&] { return ExecOnce(conn.db, "BEGIN IMMEDIATE"); });
    try {
      if (CheckIsStore(conn.db)) {
        ExecOnce(conn.db, kCreateTable);
        ExecOnce(conn.db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        ExecOnce(conn.db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
      }
      ExecOnce(conn.db, "COMMIT");
    } catch (...) {
      sqlite3_exec(conn.db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    std::string mode =
        RetryWhileBusy([&] { return ExecOnce(conn.db, "PRAGMA journal_mode = WAL"); });
    if (mode != "wal")
      Debug::LogWarning("progress store " + file.string() + ": journal mode is " + mode +
                        ", not wal; writes stay safe but slower");
    ExecOnce(conn.db, "PRAGMA synchronous = FULL");
  } catch (const SqlError& e) {
    result.unwritableReason = e.what();
    result.unwritable = std::move(conn);
    return result;
  }
  result.store = std::make_unique<Store>(conn.Release(), file, true);
  return result;
}

std::string Timestamp() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
  return text;
}

// Renames the file (and its WAL companions, which belong to it) to a name no file has yet.
fs::path MoveAside(const fs::path& file, std::error_code& ec) {
  std::string base = file.string() + ".corrupt-" + Timestamp();
  fs::path target = base;
  for (int n = 1; fs::exists(target, ec) || fs::exists(target.string() + "-wal", ec); ++n)
    target = base + "-" + std::to_string(n);
  fs::rename(file, target, ec);
  if (ec) return {};
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    fs::path companion = file.string() + suffix;
    std::error_code ignored;
    if (!fs::exists(companion, ignored)) continue;
    // A stale WAL next to a fresh file would be replayed into it, so it must go either way.
    fs::rename(companion, target.string() + suffix, ignored);
    if (ignored) fs::remove(companion, ignored);
  }
  return target;
}

// What the open store has come to: why its file cannot be written (the first reason found) and
// whether a write went to the memory copy instead. Guarded by the state's mutex.
struct Health {
  std::string problem;
  bool lostWrite = false;
};

Health& GetHealth() {
  static Health health;
  return health;
}

std::unique_ptr<Store> FallBack(const fs::path& file, const std::string& reason,
                                sqlite3* seedFrom = nullptr) {
  if (!file.empty() && GetHealth().problem.empty()) GetHealth().problem = reason;
  bool seeded = false;
  auto store = OpenMemoryStore(file, seedFrom, &seeded);
  Debug::LogError("progress store " + file.string() + " cannot be used (" + reason +
                  "); progress is kept in memory for this run" +
                  (seedFrom && seeded ? ", starting from its saved values" : ""));
  return store;
}

// "file:" URI of a path, every byte outside the unreserved set percent-encoded.
std::string FileUri(const fs::path& file) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::error_code ec;
  fs::path absolute = fs::absolute(file, ec);
  std::string uri = "file:";
  for (unsigned char c : (ec ? file : absolute).string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// A read-only connection to a store that cannot be opened for writing, so that a memory fall-back
// can start from its values. In a read-only directory WAL's shared-memory file cannot be made, and
// only an "immutable" open reads the file (safe then: without that file no WAL was left to apply).
// Holds no connection when nothing works.
Connection OpenForReading(const fs::path& file, std::string* why = nullptr, bool* fresh = nullptr) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    if (why) *why = ec ? ec.message() : "not a regular file";
    return {};
  }
  const std::string immutable = FileUri(file) + "?immutable=1";
  for (const char* name : {file.c_str(), immutable.c_str()}) {
    Connection conn;
    if (sqlite3_open_v2(name, &conn.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
        SQLITE_OK) {
      if (why) *why = conn.db ? sqlite3_errmsg(conn.db) : "cannot open it";
      continue;
    }
    try {
      // An empty file is a store with nothing in it yet.
      const bool empty = CheckIsStore(conn.db);
      if (fresh) *fresh = empty;
      return conn;
    } catch (const std::runtime_error& e) {
      if (why) *why = e.what();
    }
  }
  return {};
}

// Why a store file cannot be written, said plainly (SQLite would only report that a PRAGMA
// failed), or empty when nothing stands in the way.
std::string WhyUnwritable(const fs::path& file) {
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code ec;
  const bool exists = fs::exists(file, ec);
  if (exists && ::access(file.c_str(), W_OK) != 0)
    return "the file is read-only (" + std::string(std::strerror(errno)) + ")";
  // WAL needs its companion files beside the store, so the directory must take writes too.
  if (::access(dir.c_str(), W_OK) != 0)
    return "the data directory " + dir.string() + " is read-only (" + std::strerror(errno) + ")";
  return "";
}

// Held while a copy of the game opens the store: judging the file, moving a bad one aside and
// creating a fresh one are then one step, so two copies starting together never take each other's
// new store for a bad one. An advisory lock on the directory itself, which leaves no file behind
// and works in a read-only directory; it goes with the descriptor, so a copy that dies frees it.
class DirectoryLock {
 public:
  explicit DirectoryLock(const fs::path& dir) {
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) ||
          std::chrono::steady_clock::now() >= deadline) {
        Debug::LogWarning("progress store: another copy of the game has been opening " +
                          dir.string() + " for too long; going on without waiting");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_ = -1;
};

std::unique_ptr<Store> OpenFileStore(const fs::path& file) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  if (ec) return FallBack(file, "cannot create its directory: " + ec.message());
  DirectoryLock lock(file.has_parent_path() ? file.parent_path() : fs::path("."));
  if (std::string why = WhyUnwritable(file); !why.empty()) {
    Connection reader = OpenForReading(file);
    return FallBack(file, why, reader.db);
  }
  for (int attempt = 0;; ++attempt) {
    try {
      OpenResult result = ConnectFile(file);
      if (result.store) return std::move(result.store);
      return FallBack(file, result.unwritableReason, result.unwritable.db);
    } catch (const InvalidStore& e) {
      if (attempt > 0) return FallBack(file, e.what());
      fs::path aside = MoveAside(file, ec);
      if (ec)
        return FallBack(file, std::string(e.what()) + "; moving it aside failed: " + ec.message());
      Debug::LogWarning("progress store " + file.string() + " is not a valid store (" + e.what() +
                        "); moved aside to " + aside.string() + ", starting a fresh store");
    } catch (const SqlError& e) {
      Connection reader = OpenForReading(file);
      return FallBack(file, e.what(), reader.db);
    }
  }
}

struct State {
  // Recursive: a Transaction holds it while the calls inside take it again.
  std::recursive_mutex mutex;
  std::unique_ptr<Store> store;
  bool warnedImplicitOpen = false;
  // The open transaction: how deep, on which store (a fall-back to memory ends it), and whether a
  // level ended without committing.
  int txDepth = 0;
  const Store* txStore = nullptr;
  bool txRollbackOnly = false;
};

State& GetState() {
  static State state;
  return state;
}

Store& EnsureOpen(State& s) {
  if (!s.store) {
    s.store = OpenMemoryStore({}, nullptr);
    if (!s.warnedImplicitOpen) {
      s.warnedImplicitOpen = true;
      Debug::LogWarning("progress store used before one was opened; progress is kept in memory");
    }
  }
  return *s.store;
}

// Runs one store operation. A failing file store is replaced by a memory copy for the rest of the
// run and the operation is run there, so the game's reads and writes always take effect.
template <class Op>
auto Run(Op op) -> decltype(op(std::declval<Store&>())) {
  using Result = decltype(op(std::declval<Store&>()));
  State& s = GetState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  try {
    Store& store = EnsureOpen(s);
    try {
      return op(store);
    } catch (const std::runtime_error& e) {
      if (!store.persistent()) throw;
      s.store = FallBack(store.file(), e.what(), store.db());
      return op(*s.store);
    }
  } catch (const std::runtime_error& e) {
    Debug::LogError(std::string("progress store: ") + e.what());
    return Result();
  }
}

// Runs one write, noting when it reached only the memory copy of a file store.
template <class Op>
void RunWrite(Op op) {
  State& s = GetState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  Run(op);
  if (!s.store || (!s.store->persistent() && !s.store->file().empty()))
    GetHealth().lostWrite = true;
}

std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return found->pw_dir;
  return ".";
}

}  // namespace

int Prefs::GetInt(const std::string& key) {
  return Run([&](Store& store) {
    Stored v = store.Get(key);
    const int* i = std::get_if<int>(&v);
    return i ? *i : 0;
  });
}

namespace {
std::function<void(const std::string&)>& AfterWrite() {
  static std::function<void(const std::string&)> hook;
  return hook;
}
}  // namespace

void Prefs::SetAfterWriteForTests(std::function<void(const std::string& key)> hook) {
  AfterWrite() = std::move(hook);
}

void Prefs::SetInt(const std::string& key, int value) {
  RunWrite([&](Store& store) { store.PutInt(key, value); });
  if (AfterWrite()) AfterWrite()(key);
}

std::string Prefs::GetString(const std::string& key) {
  return Run([&](Store& store) {
    Stored v = store.Get(key);
    std::string* text = std::get_if<std::string>(&v);
    return text ? std::move(*text) : std::string();
  });
}

void Prefs::SetString(const std::string& key, const std::string& value) {
  RunWrite([&](Store& store) { store.PutString(key, value); });
  if (AfterWrite()) AfterWrite()(key);
}

std::optional<PrefValue> Prefs::Find(const std::string& key) {
  return Run([&](Store& store) -> std::optional<PrefValue> {
    Stored v = store.Get(key);
    if (auto* i = std::get_if<int>(&v)) return PrefValue(*i);
    if (auto* text = std::get_if<std::string>(&v)) return PrefValue(std::move(*text));
    return std::nullopt;
  });
}

void Prefs::DeleteKey(const std::string& key) {
  RunWrite([&](Store& store) { store.Delete(key); });
}

Prefs::Transaction::Transaction() {
  State& s = GetState();
  s.mutex.lock();
  if (s.txDepth++ > 0) return;
  s.txRollbackOnly = false;
  s.txStore = nullptr;
  Run([&](Store& store) {
    ExecOnce(store.db(), "BEGIN IMMEDIATE");
    s.txStore = &store;
  });
}

void Prefs::Transaction::Commit() {
  if (committed_) return;
  committed_ = true;
  State& s = GetState();
  if (s.txDepth > 1) return;
  // A store that failed inside the transaction was replaced by a memory copy, which holds the
  // writes already and has no transaction to commit.
  if (s.txRollbackOnly || !s.txStore || s.store.get() != s.txStore) return;
  Run([&](Store& store) {
    if (&store == s.txStore && !sqlite3_get_autocommit(store.db())) ExecOnce(store.db(), "COMMIT");
  });
  // A commit that failed left its writes in the memory copy only.
  if (s.store.get() != s.txStore) GetHealth().lostWrite = true;
  s.txStore = nullptr;
}

Prefs::Transaction::~Transaction() {
  State& s = GetState();
  if (!committed_) s.txRollbackOnly = true;
  if (--s.txDepth == 0) {
    if (s.txStore && s.store.get() == s.txStore && !sqlite3_get_autocommit(s.txStore->db()))
      sqlite3_exec(s.txStore->db(), s.txRollbackOnly ? "ROLLBACK" : "COMMIT", nullptr, nullptr,
                   nullptr);
    s.txStore = nullptr;
    s.txRollbackOnly = false;
  }
  s.mutex.unlock();
}

void Prefs::OpenFile(const fs::path& dbFile) {
  State& s = GetState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.store.reset();
  GetHealth() = Health();
  try {
    s.store = OpenFileStore(dbFile);
  } catch (const std::runtime_error& e) {
    Debug::LogError(std::string("progress store: ") + e.what());
  }
}

void Prefs::OpenMemory() {
  State& s = GetState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.store.reset();
  GetHealth() = Health();
  try {
    s.store = OpenMemoryStore({}, nullptr);
  } catch (const std::runtime_error& e) {
    Debug::LogError(std::string("progress store: ") + e.what());
  }
}

void Prefs::Close() {
  State& s = GetState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.store.reset();
  GetHealth() = Health();
}

std::vector<PrefEntry> Prefs::All() {
  return Run([](Store& store) { return store.All(); });
}

void Prefs::Clear() {
  RunWrite([](Store& store) { store.Clear(); });
}

std::optional<std::vector<PrefEntry>> Prefs::ReadFileEntries(const fs::path& dbFile,
                                                             std::string& why) {
  bool fresh = false;
  Connection conn = OpenForReading(dbFile, &why, &fresh);
  if (!conn.db) return std::nullopt;
  if (fresh) return std::vector<PrefEntry>();
  try {
    Store store(conn.Release(), dbFile, false);
    return store.All();
  } catch (const std::runtime_error& e) {
    why = e.what();
    return std::nullopt;
  }
}

std::string Prefs::WriteProblem() {
  State& s = GetState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return GetHealth().problem;
}

bool Prefs::LostWrites() {
  State& s = GetState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return GetHealth().lostWrite;
}

bool Prefs::OpenCopyOf(const fs::path& dbFile, std::string& why) {
  State& s = GetState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.store.reset();
  GetHealth() = Health();
  std::error_code ec;
  const bool exists = fs::exists(dbFile, ec);
  if (ec) {
    why = ec.message();
    return false;
  }
  try {
    if (!exists) {
      s.store = OpenMemoryStore({}, nullptr);
      return true;
    }
    bool fresh = false;
    Connection reader = OpenForReading(dbFile, &why, &fresh);
    if (!reader.db) return false;
    bool seeded = false;
    s.store = OpenMemoryStore({}, fresh ? nullptr : reader.db, &seeded);
    if (fresh) return true;
    if (seeded) return true;
    why = "its contents could not be read";
  } catch (const std::runtime_error& e) {
    why = e.what();
  }
  s.store.reset();
  return false;
}

bool Prefs::IsPersistent() {
  State& s = GetState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return s.store && s.store->persistent();
}

fs::path Prefs::CurrentFile() {
  State& s = GetState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return s.store ? s.store->file() : fs::path();
}

fs::path Prefs::DefaultDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "arrowsong";
  return fs::path(HomeDir()) / ".local" / "share" / "arrowsong";
}

fs::path Prefs::StoreFileIn(const fs::path& dataDir) { return dataDir / kStoreFileName; }

}  // namespace arrowsong
