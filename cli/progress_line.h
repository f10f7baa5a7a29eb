// The progress line on standard error: how far the scans are, redrawn in place
// at most five times a second, shown only on a terminal and only once the
// scans have run for about a second (a short run prints nothing).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace wad::cli {

class ProgressLine {
 public:
  // Draws on `terminal` when it is not null, for archives of the given sizes
  // in bytes (0 where not known). REQUIRES: it outlives this line.
  ProgressLine(std::FILE* terminal, std::vector<int64_t> sizes);
  ~ProgressLine() { clear(); }

  // Standard error when it is a terminal and progress is wanted; else null.
  static std::FILE* terminalFor(bool quiet);

  // Any thread: archive `index` has done `done` of `total` bytes.
  void update(size_t index, int64_t done, int64_t total);
  // Any thread: archive `index` is scanned.
  void finished(size_t index);
  // Takes the line off the screen and keeps it off until resume() (while
  // other output goes to the terminal, and before the program ends).
  void clear();
  void resume();
  // Any thread: writes `line` (ending in "\n") to standard error, with the
  // progress line out of its way.
  void say(const std::string& line);

  // "wadtexts: 45% of 512 MiB" or, for several archives,
  // "wadtexts: 3 of 10 archives, 290 of 1210 MiB".
  static std::string text(size_t archives, size_t finished, int64_t done, int64_t total);

 private:
  void drawLocked();

  std::FILE* terminal_;
  std::mutex mutex_;
  std::vector<int64_t> done_, total_;
  std::vector<bool> finished_;
  size_t finishedCount_ = 0;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDraw_{};
  bool shown_ = false;
  bool cleared_ = false;
};

}  // namespace wad::cli
