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

}  // namespace

ProgressLine::ProgressLine(std::FILE* terminal, size_t archives)
    : terminal_(terminal), done_(archives), total_(archives), finished_(archives) {}

std::FILE* ProgressLine::terminalFor(bool quiet) {
  return !quiet && ::isatty(STDERR_FILENO) ? stderr : nullptr;
}

std::string ProgressLine::text(size_t archives, size_t finished, int64_t done, int64_t total) {
  // Several archives: their sizes are known only once each is begun, so a
  // percentage would run ahead; the count of archives says how far.
  if (archives > 1)
    return "wadtexts: " + std::to_string(finished) + " of " + std::to_string(archives) +
           " archives, " + mebibytes(done) + " scanned";
  const int64_t percent = total > 0 ? done * 100 / total : 0;
  return "wadtexts: " + std::to_string(percent) + "% of " + mebibytes(total);
}

void ProgressLine::update(size_t index, int64_t done, int64_t total) {
  if (!terminal_ || index >= done_.size()) return;
  std::lock_guard lock(mutex_);
  done_[index] = done;
  total_[index] = total;
  drawLocked();
}

void ProgressLine::finished(size_t index) {
  if (!terminal_ || index >= done_.size()) return;
  std::lock_guard lock(mutex_);
  if (finished_[index]) return;
  finished_[index] = true;
  ++finishedCount_;
  done_[index] = total_[index];
  drawLocked();
}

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
