// An archive opened for reading, with a current position, in front of an
// ArchiveSource. Reads go through a small block cache so that the scanner's many
// small reads cost a memory copy, not a system call each; the cache's buffers
// are allocated once and kept across files.
//
// Positions are 64-bit. A move to any position succeeds, negative ones
// included; a read at a negative position or at or past the end of the data
// gets no bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive_source.h"

namespace wad {

class ArchiveFile {
 public:
  ArchiveFile();
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // Opens the regular file at path; false if it cannot be opened.
  bool open(const std::string& path);
  // Reads from an already opened source instead of a file.
  void open(std::unique_ptr<ArchiveSource> source);
  // Releases the file; the cache's buffers stay for the next one. A file that
  // was mapped stays open, unused, until the next open() (see mapping()).
  void close();

  // Reads exactly n bytes and moves past them. Returns false, with error() set,
  // when fewer are available; the position is then unspecified.
  [[nodiscard]] bool readExact(void* dst, size_t n);
  // Reads up to n bytes, moves past them and returns how many were read.
  size_t readUpTo(void* dst, size_t n);

  void seek(int64_t position) { position_ = position; }
  void skip(int64_t distance);
  int64_t position() const { return position_; }

  // The bytes from the current position that the cache holds contiguously, at
  // most n; loads them if needed. Does not move. Fewer than n bytes (even none)
  // can come back at a block boundary or at the end of the data.
  // The view stays valid until the next call on this object.
  struct View {
    const uint8_t* data = nullptr;
    size_t size = 0;
  };
  View peek(size_t n);

  // Reads up to n bytes at pos straight from the source, past the cache and
  // without moving: for long runs read once. On a source error the run is read
  // again block by block, so that it stops where a cached read would fail too;
  // `failed` then tells that it stopped at an error, not at the end of the data.
  // Returns the bytes placed. REQUIRES: pos >= 0.
  size_t readRun(int64_t pos, size_t n, uint8_t* dst, bool& failed);

  // A mapping of the whole source, made at the first call after open() with the
  // source's size then; null when the source gives none, or after
  // dropMapping(). Usable until close() or dropMapping(); after close() it is
  // still kept, unused, until the next open() or the end of this file.
  const SourceMapping* mapping();
  // Forgets the mapping for the rest of this file (it was cut under us).
  void dropMapping();

  // The file layer's text for the last failed readExact.
  const std::string& error() const { return error_; }

  static constexpr size_t kBlockSize = 64 * 1024;
  static constexpr size_t kBlockCount = 16;

 private:
  struct Block;
  // The cached block holding `position`, loaded if needed; null when nothing can
  // be read there (negative position, end of data, or a failure).
  const Block* blockAt(int64_t position);
  void releaseRetired();

  std::unique_ptr<ArchiveSource> source_;
  std::unique_ptr<SourceMapping> mapping_;  // dropped before source_
  // The last file's mapping and source, kept from close() on (see there).
  std::unique_ptr<ArchiveSource> retiredSource_;
  std::unique_ptr<SourceMapping> retiredMapping_;
  bool mappingTried_ = false;
  int64_t position_ = 0;
  std::string error_;
  std::string sourceError_;
  std::unique_ptr<uint8_t[]> storage_;
  std::vector<Block> blocks_;
  uint64_t useClock_ = 0;
  Block* lastBlock_ = nullptr;
};

}  // namespace wad
