#include "apply_steps.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "archive_hash.h"
#include "archive_source.h"
#include "bytes_source.h"
#include "csv_reader.h"
#include "patched_archive.h"
#include "po_reader.h"
#include "replacing_file.h"
#include "wad_scanner.h"

namespace wad::patch {
namespace {

bool sameHash(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int why = errno;
    error = "cannot read " + path + ": " +
            (fd >= 0 && !S_ISREG(st.st_mode) ? "not a regular file" : std::strerror(why));
    if (fd >= 0) ::close(fd);
    return false;
  }
  bytes.clear();
  bytes.reserve(size_t(st.st_size));
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = "cannot read " + path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    bytes.append(buffer, size_t(n));
  }
  ::close(fd);
  return true;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::optional<exporting::TranslationFile> readTranslationFile(const std::string& path,
                                                              std::string& error) {
  // Read where the file lies, through a mapping: a copy would cost its size
  // and a pass over it. A file that does not map is read whole.
  std::string copy;
  const std::unique_ptr<ArchiveSource> file = openArchiveSource(path);
  const std::unique_ptr<SourceMapping> mapping = file ? file->map() : nullptr;
  if (!mapping && !readWholeFile(path, copy, error)) return std::nullopt;
  std::string_view text = copy;
  if (mapping) {
    const MappedView v = mapping->view(0, SIZE_MAX);
    text = {reinterpret_cast<const char*>(v.data), v.size};
    // All of it is read: its pages mapped at once rather than a page fault
    // every few pages. Where the system cannot, the faults come as before.
#ifdef MADV_POPULATE_READ
    const auto start = reinterpret_cast<uintptr_t>(v.data) & ~uintptr_t(::getpagesize() - 1);
    ::madvise(reinterpret_cast<void*>(start), reinterpret_cast<uintptr_t>(v.data) + v.size - start,
              MADV_POPULATE_READ);
#endif
  }
  const bool csv = path.size() >= 4 && (path.ends_with(".csv") || path.ends_with(".CSV"));
  std::optional<exporting::TranslationFile> read =
      csv ? exporting::readCsv(text, path, error) : exporting::readPo(text, path, error);
  if (mapping && mapping->cut()) {
    error = "cannot read " + path + ": the file changed while it was read";
    return std::nullopt;
  }
  return read;
}

std::optional<text::Encoding> translationEncoding(const exporting::TranslationFile& file,
                                                  const std::string& filePath,
                                                  const std::string& codePage,
                                                  const text::Encoding* table, std::string& error) {
  const text::CharacterTable* given = table ? table->table() : nullptr;
  if (!file.table.empty() || !file.tableSha256.empty()) {
    const std::string made =
        filePath + " was made with the table " + file.table + " (SHA-256 " + file.tableSha256 + ")";
    if (!given) {
      error = made + "; give that table with --table";
      return std::nullopt;
    }
    if (!sameHash(given->sha256(), file.tableSha256)) {
      error = made + ", not with " + given->name() + " (SHA-256 " + given->sha256() + ")";
      return std::nullopt;
    }
    return *table;
  }
  if (given) {
    if (file.codePage.empty()) return *table;
    error = filePath + " was made with the code page " + file.codePage +
            ", not with a table; give it without --table";
    return std::nullopt;
  }
  if (!codePage.empty() && !file.codePage.empty()) {
    std::string a, b;
    const auto chosen = text::codePageNamed(codePage, a),
               named = text::codePageNamed(file.codePage, b);
    if (!chosen || !named || chosen->name() != named->name()) {
      error = "--encoding " + codePage + " differs from the code page " + file.codePage + " that " +
              filePath + " names";
      return std::nullopt;
    }
  }
  const std::string pageName = !codePage.empty()        ? codePage
                               : !file.codePage.empty() ? file.codePage
                                                        : text::kDefaultCodePage;
  return text::codePageNamed(pageName, error);
}

Bytes ScannedArchive::view() const {
  if (mapping) {
    const MappedView v = mapping->view(0, SIZE_MAX);
    return {v.data, v.size};
  }
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

bool scanArchiveFile(const std::string& path, const std::atomic<bool>* cancel,
                     ScannedArchive& archive, std::string& error) {
  // The plan and the write read the archive through a mapping: a copy would
  // cost its size in memory and a pass over it. The scan reads the file as
  // every scan does, into its own small buffers.
  archive.file = openArchiveSource(path);
  if (archive.file) archive.mapping = archive.file->map();
  if (!archive.mapping && !readWholeFile(path, archive.bytes, error)) return false;
  WadScanner scanner;
  scanner.setCancelFlag(cancel);
  const ScanReport scan =
      archive.mapping
          ? scanner.scan(std::make_unique<BorrowedSource>(*archive.file), archive.results)
          : scanner.scan(std::make_unique<BytesSource>(archive.view()), archive.results);
  if (archive.cut()) {
    error = path + ": the file changed while it was read";
    return false;
  }
  if (scan.outcome == ScanOutcome::kComplete) return true;
  error = path + ": " + scan.message;
  return false;
}

bool readTranslationBesideScan(const std::string& filePath,
                               std::optional<exporting::TranslationFile>& file,
                               std::string& fileError, const std::string& archivePath,
                               const std::atomic<bool>* cancel, ScannedArchive& archive,
                               std::string& scanError, ArchiveHashing* hashing) {
  std::jthread reading([&] { file = readTranslationFile(filePath, fileError); });
  const bool whole = scanArchiveFile(archivePath, cancel, archive, scanError);
  if (whole && hashing) hashing->start(archive);
  reading.join();
  if (hashing && (!file || file->archiveSha256.empty())) hashing->stop();
  return whole;
}

void ArchiveHashing::start(const ScannedArchive& archive) {
  hash_ = std::async(std::launch::async, [&archive, this] {
    return archive.mapping ? exporting::sourceSha256Hex(*archive.file, &stop_)
                           : exporting::sha256Hex(archive.view());
  });
}

std::string ArchiveHashing::get(const std::atomic<bool>* cancel) {
  if (!hash_.valid()) return {};
  // The hash watches its own flag; Ctrl+C or a window's Stop is passed on.
  while (hash_.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
    if (cancel && cancel->load()) stop();
  return hash_.get();
}

namespace {

// Names the temporary file to `hooks` while it lives; declared before the
// file, so that the name is dropped only once the file is gone or renamed.
class TemporaryNotice {
 public:
  explicit TemporaryNotice(const WriteSettings& hooks) : hooks_(hooks) {}
  ~TemporaryNotice() {
    if (named_) hooks_.onTemporary("");
  }
  void name(const std::string& path) {
    if (!hooks_.onTemporary || path.empty()) return;
    hooks_.onTemporary(path);
    named_ = true;
  }

 private:
  const WriteSettings& hooks_;
  bool named_ = false;
};

// Moves the check's findings into `outcome`; false when the new archive does
// not read back as planned.
bool checked(CheckOutcome check, WriteOutcome& outcome) {
  outcome.warnings = std::move(check.warnings);
  if (check.errors.empty()) return true;
  outcome.errors = std::move(check.errors);
  outcome.errors.push_back("the new archive does not read back as planned; nothing written");
  return false;
}

}  // namespace

WriteOutcome writePatchedArchive(Bytes archive, const ScanResults& results, const Plan& plan,
                                 const std::string& path, const std::atomic<bool>* cancel,
                                 const WriteSettings& settings) {
  WriteOutcome outcome;
  const auto cancelled = [&] {
    outcome.cancelled = cancel && cancel->load(std::memory_order_relaxed);
    return outcome.cancelled;
  };
  const auto changed = [&] {
    if (!settings.archiveChanged || !settings.archiveChanged()) return false;
    outcome.errors.push_back("the archive changed while it was read; nothing written");
    return true;
  };
  if (cancelled()) return outcome;
  const PatchedArchive patched(archive, results, plan, settings.file);
  TemporaryNotice notice(settings);
  exporting::ReplacingFile out(path);
  if (!out.isOpen()) {
    outcome.errors.push_back(out.error());
    return outcome;
  }
  notice.name(out.temporaryPath());
  const int fd = ::fileno(out.file());
  const std::unique_ptr<ArchiveSource> readBack = out.replaces() ? openArchiveSource(fd) : nullptr;
  if (out.replaces() && !readBack) {
    outcome.errors.push_back("the new archive cannot be read back: " +
                             std::string(std::strerror(errno)) + "; nothing written");
    return outcome;
  }
  // A file written straight into (a device, a pipe) cannot be read back: the
  // bytes are checked as they will be made, by the one function that makes
  // them. A temporary file is checked as it lies on the disk, before it takes
  // the name: its bytes outside the planned changes are read back on a thread
  // of their own that follows the write, its texts once it is whole.
  if (!readBack &&
      !checked(checkPatched(patched, results, plan, *sourceOf(patched), patched.size()), outcome))
    return outcome;
  std::atomic<int64_t> progress{0};
  std::vector<std::string> differences;
  bool oldRead = true;
  Written how = Written::kWhole;
  int writeError = 0;
  {
    std::jthread comparing;
    if (readBack)
      comparing = std::jthread(
          [&] { oldRead = sameOutsideWrites(patched, *readBack, differences, &progress); });
    how = writeArchive(patched, fd, out.replaces(), cancelled, [&](int64_t at) {
      progress.store(at);
      progress.notify_all();
      if (settings.onWritten) settings.onWritten(at, patched.size());
    });
    writeError = errno;
    progress = how == Written::kWhole ? patched.size() : -1;
    progress.notify_all();
  }
  switch (how) {
    case Written::kWhole:
      break;
    case Written::kStopped:
      return outcome;  // the temporary file goes with `out`
    case Written::kReadFailed:
      outcome.errors.push_back("the archive read cannot be read again; nothing written");
      return outcome;
    case Written::kWriteFailed:
      outcome.errors.push_back(exporting::cannotWrite(path, writeError));
      return outcome;
  }
  if (readBack) {
    // To the disk while it is checked, so that the rename that follows the
    // last look at Ctrl+C is quick: once stopped, the file named `path` stays
    // as it was.
    int synced = 0;
    std::jthread syncing([fd, &synced] { synced = ::fsync(fd) == 0 ? 0 : errno; });
    struct stat st {};
    CheckOutcome check;
    if (::fstat(fd, &st) != 0)
      check.errors.push_back("the new archive cannot be read back: " +
                             std::string(std::strerror(errno)));
    else if (oldRead)
      check = checkTexts(results, plan, *readBack, int64_t(st.st_size));
    check.errors.insert(check.errors.begin(), differences.begin(), differences.end());
    syncing.join();
    if (!checked(std::move(check), outcome)) return outcome;
    if (synced != 0) {
      outcome.errors.push_back(exporting::cannotWrite(path, synced));
      return outcome;
    }
  }
  if (cancelled() || changed()) return outcome;
  if (!out.commit()) {
    outcome.errors.push_back(out.error());
    return outcome;
  }
  outcome.bytes = patched.size();
  return outcome;
}

}  // namespace wad::patch
