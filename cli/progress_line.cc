/*
 * Turns progress reports from several threads into one status line redrawn in place. Each report
 * is stored per archive under one mutex, and a draw sums the stored numbers, so a report that
 * comes too soon to be drawn still counts in the next draw. clear() holds drawing back until
 * resume(), while say() wipes the line only until a later report draws it again.
 */
#include "progress_line.h"

#include <unistd.h>

namespace wad::cli {
namespace {

constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

std::string mebibytes(int64_t bytes) {
  if (bytes < (int64_t(1) << 20)) return std::to_string(bytes) + " bytes";
  return std::to_string(bytes >> 20) + " MiB";
}

// "290 of 1210 MiB", in the total's unit.
std::string amountOf(int64_t done, int64_t total) {
  // The total alone picks the unit, so both numbers share it: 512 KiB done of 3 MiB reads "0 of 3
  // MiB".
  if (total < (int64_t(1) << 20))
    return std::to_string(done) + " of " + std::to_string(total) + " bytes";
  return std::to_string(done >> 20) + " of " + std::to_string(total >> 20) + " MiB";
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* terminal, std::vector<int64_t> sizes)
    : terminal_(terminal),
      done_(sizes.size()),
      total_(std::move(sizes)),
      finished_(total_.size()) {}

std::FILE* ProgressLine::terminalFor(bool quiet) {
  return !quiet && ::isatty(STDERR_FILENO) ? stderr : nullptr;
}

std::string ProgressLine::text(size_t archives, size_t finished, int64_t done, int64_t total) {
  // Several archives: how many are done, and how much of all their bytes.
  if (archives > 1)
    return "wadtexts: " + std::to_string(finished) + " of " + std::to_string(archives) +
           " archives, " + amountOf(done, total);
  // Rounds down: 230 of 512 MiB is 44%. A total of 0 gives 0% instead of a division by zero.
  const int64_t percent = total > 0 ? done * 100 / total : 0;
  return "wadtexts: " + std::to_string(percent) + "% of " + mebibytes(total);
}

void ProgressLine::update(size_t index, int64_t done, int64_t total) {
  // Needs no lock: neither the pointer nor the vector's size changes after construction.
  if (!terminal_ || index >= done_.size()) return;
  std::lock_guard lock(mutex_);
  done_[index] = done;
  total_[index] = total;
  drawLocked();
}

void ProgressLine::finished(size_t index) {
  if (!terminal_ || index >= done_.size()) return;
  std::lock_guard lock(mutex_);
  // A repeated call must not count the archive twice.
  if (finished_[index]) return;
  finished_[index] = true;
  ++finishedCount_;
  done_[index] = total_[index];
  drawLocked();
}

// The caller holds mutex_. A draw that is skipped is not scheduled for later; the next report
// tries again.
void ProgressLine::drawLocked() {
  if (cleared_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < kQuietStart || now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  int64_t done = 0, total = 0;
  for (size_t i = 0; i < done_.size(); ++i) {
    done += done_[i];
    total += total_[i];
  }
  // "\r" back to the line's start, ESC [K to clear what a longer line left.
  std::fprintf(terminal_, "\r%s\x1b[K", text(done_.size(), finishedCount_, done, total).c_str());
  std::fflush(terminal_);
  shown_ = true;
}

void ProgressLine::clear() {
  std::lock_guard lock(mutex_);
  cleared_ = true;
  if (!shown_) return;
  // shown_ is set only by a draw, which needs a terminal, so terminal_ is not null here.
  std::fputs("\r\x1b[K", terminal_);
  std::fflush(terminal_);
  shown_ = false;
}

void ProgressLine::resume() {
  std::lock_guard lock(mutex_);
  cleared_ = false;
}

void ProgressLine::say(const std::string& line) {
  std::lock_guard lock(mutex_);
  if (shown_) {
    std::fputs("\r\x1b[K", terminal_);
    shown_ = false;
  }
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace wad::cli
