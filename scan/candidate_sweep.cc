#include "candidate_sweep.h"

#include <algorithm>
#include <cstring>

#include "little_endian.h"
#include "pointer_words.h"
#include "run_both.h"
#include "text_probe.h"

namespace wad {
namespace {

// A bucket covers 2 MiB of the subfile: few enough pages for the processor to
// keep their translations while it follows the pointers into them.
constexpr int kBucketShift = 21;
// How far ahead of the one it reads the sweep asks for a place.
constexpr size_t kPrefetchDistance = 16;
// Candidates followed between two looks at the cancel flag.
constexpr size_t kCandidatesPerCheck = size_t(1) << 14;

}  // namespace

void CandidateSweep::begin(const uint8_t* bytes, int32_t size, size_t heldBytes,
                           size_t regionWords) {
  bytes_ = bytes;
  heldBytes_ = heldBytes;
  limit_ = pointerLimit(size);
  capacity_ = std::min(kMaxCandidates, std::max<size_t>(regionWords, 1));
  // A second room only where there is more than one room's worth to follow.
  lastRoom_ = regionWords > capacity_ ? 1 : 0;
  filling_ = 0;
  for (Room& room : rooms_) {
    room.candidates.clear();
    room.bucketStarts.assign((size_t(size) >> kBucketShift) + 2, 0);
  }
  rooms_[0].candidates.reserve(capacity_);
}

bool CandidateSweep::full() const {
  return filling_ == lastRoom_ && rooms_[filling_].candidates.size() >= capacity_;
}

int64_t CandidateSweep::gather(int64_t from, int64_t to) {
  while (from < to) {
    Scratch<Candidate>& candidates = rooms_[filling_].candidates;
    if (candidates.size() >= capacity_) {
      if (filling_ == lastRoom_) break;
      rooms_[++filling_].candidates.reserve(capacity_);
      continue;
    }
    // A mask's candidates all fit: at most kMaskWords, and they stop at the room left.
    const size_t count = std::min({kMaskWords, size_t(to - from + kWordBytes - 1) / kWordBytes,
                                   capacity_ - candidates.size()});
    const uint8_t* words = bytes_ + from;
    for (uint64_t mask = pointerWordMask(words, count, limit_); mask != 0; mask &= mask - 1) {
      const size_t i = size_t(__builtin_ctzll(mask));
      candidates.push_back(
          {int32_t(from + int64_t(kWordBytes * i)), decodeInt32(words + kWordBytes * i)});
    }
    from += int64_t(kWordBytes * count);
  }
  return from;
}

void CandidateSweep::sortIntoBuckets(Room& room, size_t n) {
  std::vector<uint32_t>& starts = room.bucketStarts;
  std::fill(starts.begin(), starts.end(), 0);
  for (size_t i = 0; i < n; ++i) ++starts[(uint32_t(room.leads[i].pointer) >> kBucketShift) + 1];
  for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
  room.sorted.resize(n);
  for (size_t i = 0; i < n; ++i)
    room.sorted[starts[uint32_t(room.leads[i].pointer) >> kBucketShift]++] = room.leads[i];
}

SearchEnd CandidateSweep::follow(RecordSink& sink, ScanProgress& progress,
                                 const FollowElsewhere& elsewhere) {
  // An empty second room has nothing to follow.
  const bool followed = runBoth(
      !rooms_[1].candidates.empty(), [&] { return resolve(rooms_[0], progress); },
      [&] { return resolve(rooms_[1], progress); });
  filling_ = 0;
  SearchEnd end = followed ? SearchEnd::kFinished : SearchEnd::kCancelled;
  for (Room& room : rooms_) {
    if (end == SearchEnd::kFinished) end = giveRecords(room, sink, elsewhere);
    room.candidates.clear();
  }
  return end;
}

bool CandidateSweep::resolve(Room& room, const ScanProgress& progress) const {
  const size_t n = room.candidates.size();
  room.leads.resize(n);
  room.found.resize(n);
  for (size_t k = 0; k < n; ++k) {
    room.leads[k] = {uint32_t(k), room.candidates[k].pointer};
    room.found[k] = {0, kNoText};
  }
  // The first pointers, a bucket at a time: the ones whose word is a pointer
  // too lead to a text, and stay in leads (fewer than were read).
  sortIntoBuckets(room, n);
  size_t texts = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i % kCandidatesPerCheck == 0 && progress.cancelled()) return false;
    if (i + kPrefetchDistance < n)
      __builtin_prefetch(bytes_ + room.sorted[i + kPrefetchDistance].pointer);
    const Lead& lead = room.sorted[i];
    if (size_t(lead.pointer) + kWordBytes > heldBytes_) {
      room.found[lead.candidate].length = kElsewhere;
      continue;
    }
    const int32_t second = decodeInt32(bytes_ + lead.pointer);
    if (isPointer(second, limit_)) room.leads[texts++] = {lead.candidate, second};
  }
  // The texts, a bucket at a time.
  sortIntoBuckets(room, texts);
  for (size_t i = 0; i < texts; ++i) {
    if (i % kCandidatesPerCheck == 0 && progress.cancelled()) return false;
    if (i + kPrefetchDistance < texts)
      __builtin_prefetch(bytes_ + room.sorted[i + kPrefetchDistance].pointer);
    const Lead& lead = room.sorted[i];
    if (size_t(lead.pointer) >= heldBytes_) continue;
    const int32_t length =
        probeText(bytes_ + lead.pointer, heldBytes_ - size_t(lead.pointer), true);
    if (length != kNoText) room.found[lead.candidate] = {lead.pointer, length};
  }
  return true;
}

SearchEnd CandidateSweep::giveRecords(const Room& room, RecordSink& sink,
                                      const FollowElsewhere& elsewhere) const {
  for (size_t k = 0; k < room.candidates.size(); ++k) {
    const Candidate& candidate = room.candidates[k];
    const Found& found = room.found[k];
    if (found.length == kElsewhere) {
      const SearchEnd end = elsewhere(candidate.pointer, candidate.wordOffset);
      if (end != SearchEnd::kFinished) return end;
      continue;
    }
    if (found.length == kNoText) continue;
    if (!sink.add(candidate.wordOffset, candidate.pointer, found.textOffset, size_t(found.length)))
      return SearchEnd::kOverBudget;
  }
  return SearchEnd::kFinished;
}

void CandidateSweep::release() {
  bytes_ = nullptr;
  for (Room& room : rooms_) room = Room();
}

}  // namespace wad
