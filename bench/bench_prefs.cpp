// The saved progress store on a real file: a read, and a write committed (WAL, full sync) before
// the call returns, which is what the game pays on each player action.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/core/log.hpp"
#include "platform/data/prefs.hpp"

namespace {

namespace fs = std::filesystem;

// Fixture giving each benchmark call its own store in a fresh temporary directory. Construction
// opens and seeds it outside the timed loop, and destruction closes it and deletes the directory.
class FileStore {
 public:
  FileStore() {
    arrowsong::Debug::SetEcho(false);
    // mkdtemp replaces the six X's in place, so the pattern must be a writable string, and dir_
    // takes it only after that succeeds.
    std::string pattern = (fs::temp_directory_path() / "arrowsong-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) dir_ = pattern;
    arrowsong::Prefs::OpenFile(arrowsong::Prefs::StoreFileIn(dir_));
    // With the two keys below, lookups run against 102 entries rather than a nearly empty store.
    for (int i = 0; i < 100; ++i) arrowsong::Prefs::SetInt("week" + std::to_string(i) + "price", i);
    arrowsong::Prefs::SetInt("coins", 1000);
    arrowsong::Prefs::SetString("gamemode", "freeplay");
  }
  // Closes the store before deleting the directory that holds its file. The error_code overload
  // keeps a failed removal from throwing out of a destructor.
  ~FileStore() {
    arrowsong::Prefs::Close();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool ok() const { return arrowsong::Prefs::IsPersistent(); }

 private:
  fs::path dir_;
};

void BM_PrefsGetInt(benchmark::State& state) {
  FileStore store;
  if (!store.ok()) state.SkipWithError("store did not open");
  const std::string key = "coins";
  for (auto _ : state) benchmark::DoNotOptimize(arrowsong::Prefs::GetInt(key));
}
BENCHMARK(BM_PrefsGetInt);

void BM_PrefsGetString(benchmark::State& state) {
  FileStore store;
  if (!store.ok()) state.SkipWithError("store did not open");
  const std::string key = "gamemode";
  for (auto _ : state) benchmark::DoNotOptimize(arrowsong::Prefs::GetString(key));
}
BENCHMARK(BM_PrefsGetString);

void BM_PrefsSetIntCommitted(benchmark::State& state) {
  FileStore store;
  if (!store.ok()) state.SkipWithError("store did not open");
  const std::string key = "coins";
  int value = 0;
  // Incrementing gives each write a value different from the one before, and leaves the last one
  // in value for the check below.
  for (auto _ : state) arrowsong::Prefs::SetInt(key, ++value);
  if (arrowsong::Prefs::GetInt(key) != value) state.SkipWithError("last write not read back");
}
BENCHMARK(BM_PrefsSetIntCommitted)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
