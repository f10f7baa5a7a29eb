// The steps of putting a translation back, shared by the dumper's --apply and
// the window, so that both read, plan, write and check the same way: the
// translator's file read, its encoding chosen, the archive mapped and
// scanned, and the new archive made, checked by a scan and written whole or
// not at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive_source.h"
#include "code_page.h"
#include "patch_plan.h"
#include "scan_results.h"
#include "text_escape.h"
#include "translation_file.h"

namespace wad::patch {

// The whole of a regular file; false with `error` set when it cannot be read.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error);

// True when both paths name one file, whatever the paths.
bool sameFile(const std::string& a, const std::string& b);

// The PO file at `path`, or the CSV file when its name ends in ".csv"; on
// failure nothing, with `error` naming the file (and the line) and why.
std::optional<exporting::TranslationFile> readTranslationFile(const std::string& path,
                                                              std::string& error);

// The encoding a translation is spelled in. A file made with a character
// table needs `table`, the same table by its hash; a file made with a code
// page cannot take a table. Else `table` when given, else the code page
// `codePage` names when given, else the one the file names, else the default;
// a code page given and another named is an error.
std::optional<text::Encoding> translationEncoding(const exporting::TranslationFile& file,
                                                  const std::string& filePath,
                                                  const std::string& codePage,
                                                  const text::Encoding* table, std::string& error);

// An archive scanned, and its bytes as a plan needs them: lent by a mapping
// of the file (which costs no copy), or read whole when it cannot be mapped.
struct ScannedArchive {
  std::unique_ptr<ArchiveSource> file;     // open for reading only
  std::unique_ptr<SourceMapping> mapping;  // all of the file's bytes, when it maps
  std::string bytes;                       // else the file's bytes, read whole
  ScanResults results;
  std::string sha256;  // once read (ArchiveHashing): the file's SHA-256
  Bytes view() const;
  // True once the file was found cut (or a page of it could not be read)
  // under the mapping: view()'s bytes may then hold zeros the file never had.
  bool cut() const { return mapping && mapping->cut(); }
};

// False with `error` set when the archive cannot be read or its scan does
// not end ("PATH: REASON"); `cancel` stops the scan.
bool scanArchiveFile(const std::string& path, const std::atomic<bool>* cancel,
                     ScannedArchive& archive, std::string& error);

class ArchiveHashing;

// The translation file at `filePath` read (readTranslationFile, into `file`
// and `fileError`) on a thread of its own while the archive at `archivePath`
// is scanned (scanArchiveFile, into `archive` and `scanError`): on two cores
// the two take the time of the longer. Both are done when it returns; true
// when the scan is. `cancel` stops the scan; the file's reading ends on its
// own, as it does when read alone. `hashing`, when given, is started on the
// archive as soon as it is scanned whole, beside the file's reading, and
// stopped once the file is read and names no hash.
bool readTranslationBesideScan(const std::string& filePath,
                               std::optional<exporting::TranslationFile>& file,
                               std::string& fileError, const std::string& archivePath,
                               const std::atomic<bool>* cancel, ScannedArchive& archive,
                               std::string& scanError, ArchiveHashing* hashing = nullptr);

// The SHA-256 of a scanned archive's file, read on a thread of its own while
// the caller goes on (a plan needs it only at its end), through the file: a
// mapping's pages would stay in memory. At hundreds of MiB it takes longer
// than the file's reading or a plan. Stopped, rather than waited for, once it
// is no longer wanted and when it is destroyed.
class ArchiveHashing {
 public:
  ArchiveHashing() = default;
  ~ArchiveHashing() { stop(); }
  ArchiveHashing(const ArchiveHashing&) = delete;
  ArchiveHashing& operator=(const ArchiveHashing&) = delete;

  // REQUIRES: `archive` outlives this object; start() is called once.
  void start(const ScannedArchive& archive);
  void stop() { stop_ = true; }
  // The hash once read. Empty when never started, stopped, when the file
  // cannot be read, or when `cancel` is set while it is waited for.
  std::string get(const std::atomic<bool>* cancel);

 private:
  std::atomic<bool> stop_{false};
  std::future<std::string> hash_;
};

struct WriteOutcome {
  std::vector<std::string> warnings;  // of the check
  // Each reason nothing was written, the last one saying so.
  std::vector<std::string> errors;
  int64_t bytes = 0;       // of the file written
  bool cancelled = false;  // stopped: nothing written, no error
};

// What a write is told beside the plan, and tells while it goes on.
struct WriteSettings {
  // The archive's own file (ScannedArchive::file), read for the passes over
  // the whole archive instead of its bytes: a mapping's pages then do not stay
  // in memory. Null: the bytes are read.
  const ArchiveSource* file = nullptr;
  // The temporary file's path once it is made, and "" once it is gone or has
  // taken its name: a second Ctrl+C removes what is named here.
  std::function<void(const std::string&)> onTemporary;
  // True when the archive's bytes may no longer be those scanned (a mapping
  // cut under the write): then nothing is kept.
  std::function<bool()> archiveChanged;
  // Told the bytes of the new archive written so far, of how many, after
  // each piece: the write of a large archive takes seconds.
  std::function<void(int64_t, int64_t)> onWritten;
};

// Makes the new archive `plan` describes, checks it by a scan, and only then
// writes it to `path` (whole or not at all), a piece at a time, never holding
// it whole. `cancel` stops it, also while it writes, and nothing is written.
// REQUIRES: `plan` was made from `results` and `archive`.
WriteOutcome writePatchedArchive(Bytes archive, const ScanResults& results, const Plan& plan,
                                 const std::string& path, const std::atomic<bool>* cancel,
                                 const WriteSettings& settings = {});

}  // namespace wad::patch
