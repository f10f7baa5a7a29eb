// Where a writer's output goes: collected in a buffer and handed to a FILE in
// large pieces.
#pragma once

#include <cstdio>
#include <string>

namespace wad::exporting {

class Output {
 public:
  // REQUIRES: `file` outlives this Output.
  explicit Output(std::FILE* file) : file_(file) { buffer_.reserve(kFlushAt + 8192); }
  ~Output() { flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Writers append here and call maybeFlush() now and then.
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

}  // namespace wad::exporting
