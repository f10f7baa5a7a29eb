// Where a writer's output goes: collected in a buffer and handed to a FILE in
// large pieces. A failed write is remembered, with its reason, for the caller
// to report once the writer is done.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace wad::exporting {

class Output {
 public:
  // REQUIRES: `file` outlives this Output.
  explicit Output(std::FILE* file) : file_(file) { buffer_.reserve(kFlushAt + 8192); }
  ~Output() { flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Writers append here, call endText() after each text and maybeFlush() after
  // anything else they write.
  std::string& buffer() { return buffer_; }
  void maybeFlush() {
    if (buffer_.size() >= kFlushAt) flush();
  }
  void endText() {
    ++texts_;
    maybeFlush();
  }

  // Hands the buffer to the file. False once any write has failed.
  bool flush();
  // Flushes the buffer and the FILE's own. False once any write has failed.
  bool finish();
  // The errno of the first failed write; 0 when none failed.
  int error() const { return error_; }

  // Called after each piece handed to the file with the number of texts
  // written so far (a window shows an export's progress with it).
  void setOnFlush(std::function<void(int64_t texts)> onFlush) { onFlush_ = std::move(onFlush); }

 private:
  // Pieces of 1 MiB: few enough writes that their system calls are lost beside
  // the formatting, small enough that the buffer stays small and a window's
  // progress (reported per piece) moves while a large file is written.
  static constexpr size_t kFlushAt = 1 << 20;
  std::FILE* file_;
  std::string buffer_;
  int64_t texts_ = 0;
  int error_ = 0;
  std::function<void(int64_t)> onFlush_;
};

}  // namespace wad::exporting
