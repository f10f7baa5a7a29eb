#include "candidate_sweep.h"

#include <algorithm>
#include <cstring>

#include "little_endian.h"
#include "pointer_words.h"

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
  candidates_.clear();
  candidates_.reserve(capacity_);
  bucketStarts_.assign((size_t(size) >> kBucketShift) + 2, 0);
}

int64_t CandidateSweep::gather(int64_t from, int64_t to) {
  while (from < to && !full()) {
    // A mask's candidates all fit: at most kMaskWords, and they stop at the room left.
    const size_t count = std::min({kMaskWords, size_t(to - from + kWordBytes - 1) / kWordBytes,
                                   capacity_ - candidates_.size()});
    const uint8_t* words = bytes_ + from;
    for (uint64_t mask = pointerWordMask(words, count, limit_); mask != 0; mask &= mask - 1) {
      const size_t i = size_t(__builtin_ctzll(mask));
      candidates_.push_back(
          {int32_t(from + int64_t(kWordBytes * i)), decodeInt32(words + kWordBytes * i)});
    }
    from += int64_t(kWordBytes * count);
  }
  return from;
}

void CandidateSweep::sortIntoBuckets(size_t n) {
  std::fill(bucketStarts_.begin(), bucketStarts_.end(), 0);
  for (size_t i = 0; i < n; ++i) ++bucketStarts_[(uint32_t(leads_[i].pointer) >> kBucketShift) + 1];
  for (size_t b = 1; b < bucketStarts_.size(); ++b) bucketStarts_[b] += bucketStarts_[b - 1];
  sorted_.resize(n);
  for (size_t i = 0; i < n; ++i)
    sorted_[bucketStarts_[uint32_t(leads_[i].pointer) >> kBucketShift]++] = leads_[i];
}

CandidateSweep::Outcome CandidateSweep::follow(size_t maxRecords, ScanProgress& progress,
                                               const FollowElsewhere& elsewhere, Records& records) {
  const size_t n = candidates_.size();
  leads_.resize(n);
  found_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    leads_[k] = {uint32_t(k), candidates_[k].pointer};
    found_[k] = {0, kNoText};
  }
  // The first pointers, a bucket at a time: the ones whose word is a pointer
  // too lead to a text, and stay in leads_ (fewer than were read).
  sortIntoBuckets(n);
  size_t texts = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i % kCandidatesPerCheck == 0 && progress.cancelled()) return Outcome::kCancelled;
    if (i + kPrefetchDistance < n)
      __builtin_prefetch(bytes_ + sorted_[i + kPrefetchDistance].pointer);
    const Lead& lead = sorted_[i];
    if (size_t(lead.pointer) + kWordBytes > heldBytes_) {
      found_[lead.candidate].length = kElsewhere;
      continue;
    }
    const int32_t second = decodeInt32(bytes_ + lead.pointer);
    if (isPointer(second, limit_)) leads_[texts++] = {lead.candidate, second};
  }
  // The texts, a bucket at a time.
  sortIntoBuckets(texts);
  for (size_t i = 0; i < texts; ++i) {
    if (i % kCandidatesPerCheck == 0 && progress.cancelled()) return Outcome::kCancelled;
    if (i + kPrefetchDistance < texts)
      __builtin_prefetch(bytes_ + sorted_[i + kPrefetchDistance].pointer);
    const Lead& lead = sorted_[i];
    if (size_t(lead.pointer) + kTextProbeBytes > heldBytes_) continue;
    const uint8_t* text = bytes_ + lead.pointer;
    if (text[0] == 0 || text[1] == 0) continue;
    const size_t there = std::min(kMaxTextBytes, heldBytes_ - size_t(lead.pointer));
    const void* zero = std::memchr(text, 0, there);
    const size_t length = zero ? size_t(static_cast<const uint8_t*>(zero) - text) : there;
    found_[lead.candidate] = {lead.pointer, int32_t(length)};
  }
  // The records, in word order.
  for (size_t k = 0; k < n; ++k) {
    if (found_[k].length == kElsewhere) {
      const Outcome outcome = elsewhere(candidates_[k].pointer, candidates_[k].wordOffset);
      if (outcome != Outcome::kDone) return outcome;
      continue;
    }
    if (found_[k].length == kNoText) continue;
    if (records.size() >= maxRecords) return Outcome::kOverBudget;
    records.push_back({candidates_[k].wordOffset, candidates_[k].pointer, found_[k].textOffset, 0,
                       uint16_t(found_[k].length)});
  }
  candidates_.clear();
  return Outcome::kDone;
}

void CandidateSweep::release() {
  bytes_ = nullptr;
  candidates_ = Scratch<Candidate>();
  leads_ = Scratch<Lead>();
  sorted_ = Scratch<Lead>();
  found_ = Scratch<Found>();
}

}  // namespace wad
