// What a scan tells its caller while it runs, and how the caller stops it.
#pragma once

#include <cstdint>

namespace wad {

// Called on the scanning thread, never after the scan returns.
class ScanObserver {
 public:
  virtual ~ScanObserver() = default;
  // The file is open; nothing has been read yet.
  virtual void fileOpened() {}
  // An accepted entry is listed, before its subfiles are searched. The
  // entries listed before it are settled: the scan no longer changes what the
  // results hold for them, so another thread may read them (and only them)
  // while it goes on, once told through a lock.
  virtual void entryListed(int entryNumber) { (void)entryNumber; }
  // How far the scan is: bytes of the archive done out of the bytes it will
  // read. The total grows once validation has found the subfiles. At most
  // about 5 calls a second; bytesDone never goes back and never passes
  // bytesTotal.
  virtual void progress(int64_t bytesDone, int64_t bytesTotal) {
    (void)bytesDone;
    (void)bytesTotal;
  }
};

}  // namespace wad
