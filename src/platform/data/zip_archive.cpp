/*
 * Vets a zip archive once, when it is opened, and afterwards unpacks single entries into memory on
 * request. The constructor walks the archive in index order and fills entries_, so a position
 * there is also the libzip index that Read passes on. A refused entry throws from the constructor,
 * so an object that exists has passed the checks. Without libzip, construction itself throws.
 */
#include "platform/data/zip_archive.hpp"

#include <sys/stat.h>

// A build without libzip (the browser's) imports no archives and says so.
#if __has_include(<zip.h>)
#include <zip.h>
#define ARROWSONG_HAS_LIBZIP 1
#endif

namespace arrowsong {

#ifndef ARROWSONG_HAS_LIBZIP

// Must be a complete type even when empty, because make_unique and the destructor of unique_ptr
// need one.
struct ZipArchive::Impl {};

ZipArchive::ZipArchive(const std::filesystem::path& file, ZipLimits)
    : impl_(std::make_unique<Impl>()), file_(file) {
  throw ZipError(file.string() + ": this build reads no zip archives (it has no libzip)");
}

ZipArchive::~ZipArchive() = default;

std::vector<std::uint8_t> ZipArchive::Read(std::size_t) const {
  throw ZipError(file_.string() + ": this build reads no zip archives");
}

#else

namespace {

// Compares whole path components, split at either slash: "a/../b" is refused although it stays
// inside, while "a..b" passes. An empty name is refused too.
bool Climbs(const std::string& name) {
  if (name.empty()) return true;
  if (name[0] == '/' || name[0] == '\\') return true;
  if (name.size() >= 2 && name[1] == ':') return true;  // a drive letter
  std::size_t start = 0;
  // After a trailing slash start equals the size; that last, empty component is still a valid
  // position for compare, and the next step ends the loop.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

struct ZipArchive::Impl {
  zip_t* zip = nullptr;
  // Also runs when the ZipArchive constructor throws midway, since impl_ is already built by then.
  // Discarding closes the archive without writing anything back.
  ~Impl() {
    if (zip) zip_discard(zip);
  }
};

ZipArchive::ZipArchive(const std::filesystem::path& file, ZipLimits limits)
    : impl_(std::make_unique<Impl>()), file_(file) {
  int err = 0;
  impl_->zip = zip_open(file.c_str(), ZIP_RDONLY, &err);
  if (!impl_->zip) {
    zip_error_t e;
    zip_error_init_with_code(&e, err);
    const std::string why = zip_error_strerror(&e);
    zip_error_fini(&e);
    throw ZipError(file.string() + ": not a readable zip archive (" + why + ")");
  }
  const zip_int64_t n = zip_get_num_entries(impl_->zip, 0);
  if (n < 0 || static_cast<std::uint64_t>(n) > limits.maxEntries)
    throw ZipError(file.string() + ": more than " + std::to_string(limits.maxEntries) + " entries");
  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(impl_->zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !st.name)
      throw ZipError(file.string() + ": entry " + std::to_string(i) + " cannot be read");
    Entry e;
    e.name = st.name;
    // A size libzip does not report counts as 0; Read then rejects the entry if it yields even one
    // byte.
    e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    e.directory = !e.name.empty() && e.name.back() == '/';
    if (Climbs(e.name))
      throw ZipError(file.string() + ": the entry \"" + e.name +
                     "\" names a place outside the archive's folder");
    zip_uint8_t os = 0;
    zip_uint32_t attributes = 0;
    // Unix archives keep the file mode in the upper 16 bits: 0xA1FF0000 shifts down to 0xA1FF,
    // octal 120777, a symbolic link.
    if (zip_file_get_external_attributes(impl_->zip, static_cast<zip_uint64_t>(i), 0, &os,
                                         &attributes) == 0 &&
        os == ZIP_OPSYS_UNIX && S_ISLNK((attributes >> 16) & 0xFFFF))
      throw ZipError(file.string() + ": the entry \"" + e.name + "\" is a link");
    if (e.size > limits.maxEntryBytes)
      throw ZipError(file.string() + ": the entry \"" + e.name + "\" is " +
                     std::to_string(e.size >> 20) + " MB; the limit is " +
                     std::to_string(limits.maxEntryBytes >> 20) + " MB");
    // Each size is checked before it is added, so under the default limits the sum reaches at most
    // 400 MB before this throws.
    total += e.size;
    if (total > limits.maxTotalBytes)
      throw ZipError(file.string() + ": unpacks to more than " +
                     std::to_string(limits.maxTotalBytes >> 20) + " MB");
    entries_.push_back(std::move(e));
  }
}

ZipArchive::~ZipArchive() = default;

std::vector<std::uint8_t> ZipArchive::Read(std::size_t index) const {
  // An index out of range throws std::out_of_range, not ZipError.
  const Entry& e = entries_.at(index);
  zip_file_t* f = zip_fopen_index(impl_->zip, index, 0);
  if (!f) throw ZipError(file_.string() + ": \"" + e.name + "\" cannot be opened");
  std::vector<std::uint8_t> bytes(e.size);
  // One byte more than the directory says, to catch an entry that unpacks larger.
  std::uint8_t extra = 0;
  const zip_int64_t got = e.size ? zip_fread(f, bytes.data(), e.size) : 0;
  // Gives 0 at a proper end; surplus data gives 1 and a failed read -1, so the test below catches
  // both.
  const zip_int64_t more = zip_fread(f, &extra, 1);
  zip_fclose(f);
  if (got < 0 || static_cast<std::uint64_t>(got) != e.size || more != 0)
    throw ZipError(file_.string() + ": \"" + e.name + "\" is damaged");
  return bytes;
}

#endif

}  // namespace arrowsong
