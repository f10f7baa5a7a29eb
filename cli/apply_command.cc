#include "apply_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

struct ApplyOptions {
  std::string translation;  // --apply FILE
  std::string output;       // -o FILE
  std::string encoding;
  std::string archive;
  bool plan = false, grow = false, useFuzzy = false, json = false;
};

std::optional<ApplyOptions> parse(int argc, const char* const* argv, std::string& error) {
  ApplyOptions o;
  std::vector<std::string> archives;
  bool endOfOptions = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (endOfOptions || arg.empty() || arg[0] != '-' || arg == "-") {
      archives.push_back(arg);
    } else if (arg == "--") {
      endOfOptions = true;
    } else if (arg == "--plan") {
      o.plan = true;
    } else if (arg == "--grow") {
      o.grow = true;
    } else if (arg == "--use-fuzzy") {
      o.useFuzzy = true;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "--quiet" || arg == "-q") {
      // No progress line is shown while applying.
    } else if (arg == "--apply" || arg == "-o" || arg == "--encoding") {
      if (i + 1 >= argc) {
        error = arg + " needs " + (arg == "--encoding" ? "a code page name" : "a file name");
        return std::nullopt;
      }
      (arg == "--apply" ? o.translation : arg == "-o" ? o.output : o.encoding) = argv[++i];
    } else {
      error = "--apply does not go together with " + arg;
      return std::nullopt;
    }
  }
  if (archives.size() != 1) {
    error = "--apply needs exactly one archive";
    return std::nullopt;
  }
  o.archive = archives[0];
  if (o.plan == !o.output.empty()) {
    error = o.plan ? "--plan writes nothing: it takes no -o" : "--apply needs -o FILE or --plan";
    return std::nullopt;
  }
  return o;
}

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

bool isApplyCommand(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") return false;
    if (arg == "--apply") return true;
    if (arg == "-o" || arg == "--encoding" || arg == "--find" || arg == "--entry" ||
        arg == "--subfile")
      ++i;  // its value is no option
  }
  return false;
}

int runApply(int argc, const char* const* argv, const std::atomic<bool>* cancel) {
  std::string error;
  const std::optional<ApplyOptions> o = parse(argc, argv, error);
  if (!o) {
    std::fprintf(stderr, "wadtexts: %s\n%s", error.c_str(), kTryHelp);
    return kUsageStatus;
  }
  if (!o->output.empty() && sameFile(o->output, o->archive)) {
    std::fprintf(stderr, "wadtexts: -o %s names the archive read; it is never changed\n%s",
                 o->output.c_str(), kTryHelp);
    return kUsageStatus;
  }
  Reporter report(o->json);

  std::string text;
  if (!readWhole(o->translation, text, error)) return report.refuse(error);
  const bool csv = o->translation.size() >= 4 &&
                   (o->translation.ends_with(".csv") || o->translation.ends_with(".CSV"));
  const std::optional<exporting::TranslationFile> file =
      csv ? exporting::readCsv(text, o->translation, error)
          : exporting::readPo(text, o->translation, error);
  if (!file) return report.refuse(error);
  text = std::string();

  if (!o->encoding.empty() && !file->codePage.empty()) {
    std::string a, b;
    const auto given = text::codePageNamed(o->encoding, a),
               named = text::codePageNamed(file->codePage, b);
    if (!given || !named || given->name() != named->name())
      return report.refuse("--encoding " + o->encoding + " differs from the code page " +
                           file->codePage + " that " + o->translation + " names");
  }
  const std::string pageName = !o->encoding.empty()      ? o->encoding
                               : !file->codePage.empty() ? file->codePage
                                                         : text::kDefaultCodePage;
  const std::optional<text::CodePage> page = text::codePageNamed(pageName, error);
  if (!page) return report.refuse(error);

  std::string archive;
  if (!readWhole(o->archive, archive, error)) return report.refuse(error);
  const Bytes bytes(reinterpret_cast<const uint8_t*>(archive.data()), archive.size());
  ScanResults results;
  WadScanner scanner;
  scanner.setCancelFlag(cancel);
  const ScanReport scan = scanner.scan(std::make_unique<patch::BytesSource>(bytes), results);
  if (scan.outcome != ScanOutcome::kComplete)
    return report.refuse(o->archive + ": " + scan.message);

  const patch::PlanOutcome planned =
      patch::makePlan(results, bytes, *file, *page, {o->archive, o->useFuzzy, o->grow});
  for (const std::string& w : planned.warnings) report.say("warning", w);
  if (!planned.plan) {
    for (const std::string& e : planned.errors) report.say("error", e);
    report.say("error", "nothing written");
    return kFailedStatus;
  }
  if (o->plan) {
    std::fputs(patch::planLines(*planned.plan, o->json).c_str(), stdout);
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
  exporting::ReplacingFile out(o->output);
  if (!out.isOpen()) return report.refuse(out.error());
  if (std::fwrite(patched.data(), 1, patched.size(), out.file()) != patched.size() || !out.commit())
    return report.refuse(out.error().empty() ? exporting::cannotWrite(o->output, errno)
                                             : out.error());
  std::fputs(patch::reportLines(*planned.plan, o->output, int64_t(patched.size()), o->json).c_str(),
             stderr);
  return kCompleteStatus;
}

}  // namespace wad::cli
