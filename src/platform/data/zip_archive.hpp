#pragma once
// Reading a zip archive (an osu! .osz is one) through libzip, refusing what could write outside a
// folder or exhaust memory: entry names that climb ("../"), absolute names, links, and entries or
// totals beyond the limits given. Nothing is extracted to disk here.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace arrowsong {

class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ZipLimits {
  std::uint64_t maxEntryBytes = 100u << 20;
  std::uint64_t maxTotalBytes = 300u << 20;
  std::size_t maxEntries = 2000;
};

class ZipArchive {
 public:
  struct Entry {
    std::string name;  // as stored, with '/' between folders
    std::uint64_t size = 0;
    bool directory = false;
  };

  // Opens and vets every entry; throws ZipError naming the archive and the first bad entry.
  ZipArchive(const std::filesystem::path& file, ZipLimits limits = {});
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const std::vector<Entry>& entries() const { return entries_; }
  // The whole of entry `index`; throws ZipError when it cannot be read or is not the size the
  // directory said.
  std::vector<std::uint8_t> Read(std::size_t index) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::filesystem::path file_;
  std::vector<Entry> entries_;
};

}  // namespace arrowsong
