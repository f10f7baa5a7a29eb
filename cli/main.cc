// wadtexts: scans WAD archives and prints the texts found in them.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "apply_command.h"
#include "archive_output.h"
#include "code_page.h"
#include "diff_command.h"
#include "options.h"
#include "progress_line.h"
#include "replacing_file.h"
#include "scan_many.h"
#include "template_folder.h"
#include "version.h"

namespace {

using namespace wad;

// Set by Ctrl+C; the scans read it through WadScanner::setCancelFlag.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The -o file's temporary name, for a second Ctrl+C to remove.
char temporaryName[4096] = "";

// The first Ctrl+C stops the scans and the dumper prints what they found; a
// second one ends the program at once, with one line that says so (only
// async-signal-safe calls here).
extern "C" void onInterrupt(int) {
  if (!interrupted.exchange(true)) return;
  static constexpr char kLine[] = "\nwadtexts: interrupted again: stopped at once\n";
  (void)!::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  if (temporaryName[0] != '\0') ::unlink(temporaryName);
  ::signal(SIGINT, SIG_DFL);
  ::raise(SIGINT);  // the shell sees the program ended by Ctrl+C
}

// Names the file a second Ctrl+C removes; empty for none. The name is cleared
// first, so that the handler never reads half of one name and half of another.
void rememberTemporary(const std::string& path) {
  temporaryName[0] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (path.empty() || path.size() >= sizeof temporaryName) return;
  path.copy(temporaryName + 1, path.size() - 1, 1);
  temporaryName[path.size()] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  temporaryName[0] = path[0];
}

void catchInterrupt() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  action.sa_flags = SA_RESTART;  // output blocked on a full pipe waits on
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<cli::Options> options = cli::parseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "wadtexts: %s\n%s", error.c_str(), cli::kTryHelp);
    return cli::kUsageStatus;
  }
  if (options->help) {
    std::fputs(cli::kUsage, stdout);
    return 0;
  }
  if (options->version) {
    std::printf("wadtexts %s\n", versionText().c_str());
    return 0;
  }

  // Bodies are decoded exactly or the dumper does not start. A name or table
  // file the user gave that does not work is a usage error; the default's
  // failing is this build's.
  const bool chosen = !options->encoding.empty() || !options->table.empty();
  std::vector<std::string> warnings;
  const std::optional<text::Encoding> page =
      options->table.empty()
          ? text::codePageNamed(chosen ? options->encoding : text::kDefaultCodePage, error)
          : text::tableEncoding(options->table, error, warnings);
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "wadtexts: warning: %s\n", warning.c_str());
  if (!page) {
    std::fprintf(stderr, "wadtexts: %s\n%s", error.c_str(), chosen ? cli::kTryHelp : "");
    return chosen ? cli::kUsageStatus : cli::kFailedStatus;
  }

  if (!options->apply.empty() || options->diff) {
    catchInterrupt();
    return options->diff ? cli::runDiff(*options, *page, &interrupted)
                         : cli::runApply(*options, *page, &interrupted, rememberTemporary);
  }

  // The file is made (under a temporary name, unless it is a device, FIFO or
  // the like) before the scan, so that a folder it cannot go in is known at
  // once.
  std::optional<exporting::ReplacingFile> file;
  if (!options->output.empty() && !options->outputFolder) {
    file.emplace(options->output);
    if (!file->isOpen()) {
      std::fprintf(stderr, "wadtexts: %s\n", file->error().c_str());
      return cli::kFailedStatus;
    }
    rememberTemporary(file->temporaryPath());
  }

  catchInterrupt();
  std::vector<int64_t> sizes;
  for (const std::string& path : options->archives) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    sizes.push_back(error ? 0 : int64_t(size));
  }
  cli::ProgressLine progress(cli::ProgressLine::terminalFor(options->quiet), std::move(sizes));
  cli::ScanManySettings settings;
  settings.threads = std::max(1u, std::thread::hardware_concurrency());
  settings.cancel = &interrupted;
  settings.onProgress = [&](size_t i, int64_t done, int64_t total) {
    progress.update(i, done, total);
  };
  settings.onScanned = [&](size_t i) { progress.finished(i); };

  exporting::Output out(file ? file->file() : stdout);
  // With -o DIR/, each archive's template is a file of its own.
  std::optional<cli::TemplateFolder> folder;
  std::optional<cli::ArchiveOutput> one;
  if (options->outputFolder)
    folder.emplace(*options, *page, &interrupted, rememberTemporary);
  else
    one.emplace(*options, *page, out, &interrupted);
  int status = 0;
  bool notListed = false;  // --entry names what an archive does not list
  // Output to the terminal the progress line is on takes the line away while
  // it is written.
  const bool sharesTerminal = !file && !folder && isatty(STDOUT_FILENO);
  // Elsewhere, the rows a scan has settled are written while it goes on, on
  // this thread, which would otherwise wait: the writing overlaps the scan.
  if (!sharesTerminal) {
    settings.onSettled = [&](size_t i, const ScanResults& results, int rows) {
      if (folder)
        folder->writeSettled(i, results, rows);
      else
        one->writeSettled(i, results, rows);
    };
  }
  cli::scanInOrder(options->archives, settings, [&](size_t i, const cli::ArchiveScan& scan) {
    if (sharesTerminal) progress.clear();
    if (folder)
      folder->write(i, scan);
    else
      one->write(i, scan);
    for (const std::string& line : cli::notesOn(*options, options->archives[i], scan))
      progress.say(line);
    status = std::max(status, cli::exitStatus(scan.report));
    notListed = notListed || cli::selectionNotListed(*options, scan);
    if (sharesTerminal) {
      out.flush();
      progress.resume();
    }
  });
  progress.clear();
  if (interrupted.load()) status = cli::kInterruptedStatus;
  if (folder) return std::max(status, folder->status());

  if (!out.finish()) {
    const std::string message =
        exporting::cannotWrite(file ? options->output : "standard output", out.error());
    std::fprintf(stderr, "wadtexts: %s\n", message.c_str());
    return std::max(status, cli::kFailedStatus);
  }
  if (status != 0) {
    // What a failed scan listed goes to standard output, or to a device or
    // FIFO, only: a file that lacks texts must not look like a whole archive's.
    if (file && file->replaces())
      std::fprintf(stderr, "wadtexts: %s not written: the scan did not complete\n",
                   options->output.c_str());
    return status;
  }
  if (file && !file->commit()) {
    std::fprintf(stderr, "wadtexts: %s\n", file->error().c_str());
    return cli::kFailedStatus;
  }
  // The scan completed and what it printed is whole, but it was asked for
  // something that is not there.
  return notListed ? cli::kFailedStatus : cli::kCompleteStatus;
}
