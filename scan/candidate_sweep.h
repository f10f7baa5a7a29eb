// The word scan of a large subfile held whole in memory, with its pointers
// followed in the order of the places they lead to rather than in the order of
// the words.
//
// In random data over a large subfile one word in 16 can be a pointer (at
// 1 GiB), and each sends the scan to a random place: followed in word order,
// nearly every one costs a walk of the page tables as well as a miss of the
// caches. Here the candidates of a stretch of the region are gathered first,
// put in buckets by the 2 MiB of the subfile they lead into, and followed a
// bucket at a time; the second pointers found are put in buckets again for the
// texts; and the records come out in word order, as the plain scan gives them.
//
// Where there is more than one stretch of candidates, two are gathered and
// followed at once, the second on a helper thread; their records still come
// out in word order, after both are followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "archive_format.h"
#include "large_memory.h"
#include "record_sink.h"
#include "scan_progress.h"
#include "search_end.h"
#include "text_table.h"

namespace wad {

class CandidateSweep {
 public:
  // Below this size a subfile's places stay close enough for the caches, and
  // the buckets would cost more than they save.
  static constexpr size_t kMinSubfileBytes = size_t(16) << 20;
  // The candidates of one stretch: the scratch takes 32 bytes per candidate
  // (32 MiB a stretch, 64 MiB for two), however large the subfile.
  static constexpr size_t kMaxCandidates = size_t(1) << 20;

  // Starts the sweep of a subfile of `size` bytes whose first `heldBytes`
  // bytes are at `bytes`: all the bytes a pointer or a text can reach
  // (size + kMaxTextBytes + kWordBytes), or all the file has from the
  // subfile's start on. `regionWords` bounds the candidates there can be (the
  // scratch is sized to it). REQUIRES: size > 0; the bytes stay until the
  // last follow(), and may be read from another thread.
  void begin(const uint8_t* bytes, int32_t size, size_t heldBytes, size_t regionWords);

  // Gathers the candidates among the words that start in [from, to), offsets
  // into the subfile, while there is room. Returns the offset of the first
  // word not looked at (`to` rounded up to a word when all were).
  // REQUIRES: 0 <= from <= to <= size.
  int64_t gather(int64_t from, int64_t to);
  bool full() const;

  // Follows a candidate whose second pointer lies past the held bytes, in its
  // turn among the others: (the word's value, its offset into the subfile).
  using FollowElsewhere = std::function<SearchEnd(int32_t pointer, int32_t wordOffset)>;

  // Follows the gathered candidates, measures their texts and gives the
  // records to `sink` in word order; the rooms are empty again after. A text
  // that the held bytes cut ends where they end. kOverBudget when the sink has
  // no room, kCancelled when the progress says to stop (looked at every few
  // thousand candidates, from both threads); `elsewhere`'s end when it is not
  // kFinished (called on this thread only).
  SearchEnd follow(RecordSink& sink, ScanProgress& progress, const FollowElsewhere& elsewhere);

  // Gives back the scratch when it is larger than worth keeping.
  void release();

 private:
  struct Candidate {
    int32_t wordOffset;  // into the subfile
    int32_t pointer;     // the word's value
  };
  struct Lead {
    uint32_t candidate;  // index into the room's candidates
    int32_t pointer;     // the place it leads to
  };
  struct Found {
    int32_t textOffset;
    int32_t length;  // kNoText, kElsewhere or the text's length
  };
  static constexpr int32_t kElsewhere = -2;

  template <class T>
  using Scratch = std::vector<T, LargeAllocator<T>>;
  // The candidates of one stretch and the scratch that follows them.
  struct Room {
    Scratch<Candidate> candidates;
    Scratch<Lead> leads, sorted;
    Scratch<Found> found;
    std::vector<uint32_t> bucketStarts;
  };

  // Reads the second pointers and measures the texts of a room's candidates,
  // into its found. Only reads the bytes: safe on a helper thread. False when
  // the progress says to stop.
  bool resolve(Room& room, const ScanProgress& progress) const;
  // The room's records, in word order.
  SearchEnd giveRecords(const Room& room, RecordSink& sink, const FollowElsewhere& elsewhere) const;
  // Puts room.leads[0, n) into room.sorted by the bucket of their pointers.
  static void sortIntoBuckets(Room& room, size_t n);

  const uint8_t* bytes_ = nullptr;
  size_t heldBytes_ = 0;
  uint32_t limit_ = 0;
  size_t capacity_ = 0;  // of each room
  Room rooms_[2];
  size_t filling_ = 0;   // the room gather() fills
  size_t lastRoom_ = 0;  // 1 when two stretches are followed at once
};

}  // namespace wad
