#include "memory_source.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace wad::testing {

const char kInjectedReadError[] = "Input/output error";

SourceRead MemorySource::readAt(int64_t pos, size_t n, uint8_t* dst) const {
  if (++readCalls_ == changeAtRead_ && change_) change_(bytes_);
  SourceRead result;
  const bool fails = failAt_ >= 0 && pos + int64_t(n) > failAt_;
  if (fails) n = std::min(n, bytesBeforeFailure_);
  if (pos >= 0 && uint64_t(pos) < bytes_.size()) {
    result.count = std::min(n, bytes_.size() - size_t(pos));
    std::memcpy(dst, bytes_.data() + pos, result.count);
  }
  if (fails) result.error = kInjectedReadError;
  return result;
}

SourceRead SlowSource::readAt(int64_t pos, size_t n, uint8_t* dst) const {
  if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
  if (beforeRead) beforeRead(++reads_, pos);
  return inner_.readAt(pos, n, dst);
}

}  // namespace wad::testing
