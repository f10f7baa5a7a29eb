#include "apply_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bytes_source.h"
#include "code_page.h"
#include "csv_reader.h"
#include "options.h"
#include "patch_plan.h"
#include "patched_archive.h"
#include "plan_report.h"
#include "po_reader.h"
#include "replacing_file.h"
#include "wad_scanner.h"

namespace wad::cli {
namespace {

// The whole of a regular file; false with `error` set when it cannot be read.
bool readWhole(const std::string& path, std::string& bytes, std::string& error) {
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

bool sameHash(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The encoding that spells the file's translations: the one given, which must
// be what the file was made with (a table by its hash), else the code page the
// file names, else the default.
std::optional<text::Encoding> encodingOf(const Options& options, const text::Encoding& given,
                                         const exporting::TranslationFile& file,
                                         std::string& error) {
  const text::CharacterTable* table = given.table();
  if (!file.table.empty() || !file.tableSha256.empty()) {
    const std::string made = options.apply + " was made with the table " + file.table +
                             " (SHA-256 " + file.tableSha256 + ")";
    if (!table) {
      error = made + "; give that table with --table";
      return std::nullopt;
    }
    if (!sameHash(table->sha256(), file.tableSha256)) {
      error = made + ", not with " + options.table + " (SHA-256 " + table->sha256() + ")";
      return std::nullopt;
    }
    return given;
  }
  if (table) {
    if (file.codePage.empty()) return given;
    error = options.apply + " was made with the code page " + file.codePage +
            ", not with a table; give it without --table";
    return std::nullopt;
  }
  if (!options.encoding.empty() && !file.codePage.empty()) {
    std::string a, b;
    const auto chosen = text::codePageNamed(options.encoding, a),
               named = text::codePageNamed(file.codePage, b);
    if (!chosen || !named || chosen->name() != named->name()) {
      error = "--encoding " + options.encoding + " differs from the code page " + file.codePage +
              " that " + options.apply + " names";
      return std::nullopt;
    }
  }
  if (!options.encoding.empty()) return given;
  return text::codePageNamed(file.codePage.empty() ? text::kDefaultCodePage : file.codePage, error);
}

class Reporter {
 public:
  explicit Reporter(bool json) : json_(json) {}
  int refuse(const std::string& message) {
    say("error", message);
    return kFailedStatus;
  }
  void say(std::string_view type, std::string_view message) {
    std::fputs(patch::messageLine(type, message, json_).c_str(), stderr);
  }

 private:
  bool json_;
};

}  // namespace

int runApply(const Options& options, const text::Encoding& given, const std::atomic<bool>* cancel) {
  std::string error;
  const std::string& archivePath = options.archives.front();
  if (!options.output.empty() && sameFile(options.output, archivePath)) {
    std::fprintf(stderr, "wadtexts: -o %s names the archive read; it is never changed\n%s",
                 options.output.c_str(), kTryHelp);
    return kUsageStatus;
  }
  Reporter report((options.form == exporting::Form::kJson));

  std::string text;
  if (!readWhole(options.apply, text, error)) return report.refuse(error);
  const bool csv = options.apply.size() >= 4 &&
                   (options.apply.ends_with(".csv") || options.apply.ends_with(".CSV"));
  const std::optional<exporting::TranslationFile> file =
      csv ? exporting::readCsv(text, options.apply, error)
          : exporting::readPo(text, options.apply, error);
  if (!file) return report.refuse(error);
  text = std::string();

  const std::optional<text::Encoding> page = encodingOf(options, given, *file, error);
  if (!page) return report.refuse(error);

  std::string archive;
  if (!readWhole(archivePath, archive, error)) return report.refuse(error);
  const Bytes bytes(reinterpret_cast<const uint8_t*>(archive.data()), archive.size());
  ScanResults results;
  WadScanner scanner;
  scanner.setCancelFlag(cancel);
  const ScanReport scan = scanner.scan(std::make_unique<patch::BytesSource>(bytes), results);
  if (scan.outcome != ScanOutcome::kComplete)
    return report.refuse(archivePath + ": " + scan.message);

  const patch::PlanOutcome planned =
      patch::makePlan(results, bytes, *file, *page, {archivePath, options.useFuzzy, options.grow});
  for (const std::string& w : planned.warnings) report.say("warning", w);
  if (!planned.plan) {
    for (const std::string& e : planned.errors) report.say("error", e);
    report.say("error", "nothing written");
    return kFailedStatus;
  }
  if (options.plan) {
    std::fputs(patch::planLines(*planned.plan, (options.form == exporting::Form::kJson)).c_str(),
               stdout);
    return std::fflush(stdout) == 0 ? kCompleteStatus : kFailedStatus;
  }

  const std::vector<uint8_t> patched = patch::patchedArchive(bytes, results, *planned.plan);
  const patch::CheckOutcome check =
      patch::checkPatched(bytes, results, *planned.plan, Bytes(patched.data(), patched.size()));
  for (const std::string& w : check.warnings) report.say("warning", w);
  if (!check.errors.empty()) {
    for (const std::string& e : check.errors) report.say("error", e);
    report.say("error", "the new archive does not read back as planned; nothing written");
    return kFailedStatus;
  }
  exporting::ReplacingFile out(options.output);
  if (!out.isOpen()) return report.refuse(out.error());
  if (std::fwrite(patched.data(), 1, patched.size(), out.file()) != patched.size() || !out.commit())
    return report.refuse(out.error().empty() ? exporting::cannotWrite(options.output, errno)
                                             : out.error());
  std::fputs(patch::reportLines(*planned.plan, options.output, int64_t(patched.size()),
                                (options.form == exporting::Form::kJson))
                 .c_str(),
             stderr);
  return kCompleteStatus;
}

}  // namespace wad::cli
