// Prints a scan's results: for people, as JSON Lines, or as a summary.
#pragma once

#include <cstdio>
#include <string>

#include "code_page.h"
#include "options.h"
#include "scan_results.h"
#include "wad_scanner.h"

namespace wad::cli {

// Collects output and hands it to a FILE in large pieces.
class Output {
 public:
  explicit Output(std::FILE* file) : file_(file) { buffer_.reserve(kFlushAt + 8192); }
  ~Output() { flush(); }
  std::string& buffer() { return buffer_; }
  void maybeFlush() {
    if (buffer_.size() >= kFlushAt) flush();
  }
  void flush();

 private:
  static constexpr size_t kFlushAt = 1 << 20;
  std::FILE* file_;
  std::string buffer_;
};

// Bodies are decoded from `page`: in JSON with their exact characters, for
// people escaped as people_escape.h says.
void writeJson(const ScanResults& results, const ScanReport& report, const Options& options,
               const text::CodePage& page, Output& out);
void writeText(const ScanResults& results, const Options& options, const text::CodePage& page,
               Output& out);
void writeSummary(const ScanResults& results, const Options& options, Output& out);

// The name a script sees for an outcome: "complete", "open-failed", ...
const char* outcomeName(ScanOutcome outcome);

}  // namespace wad::cli
