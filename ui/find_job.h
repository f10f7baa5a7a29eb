// One find over every text of a scan's results, on a thread of its own (and,
// for many texts, helpers on the other cores), so that the window keeps
// answering however many texts there are and however many match.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "background_job.h"
#include "code_page.h"
#include "scan_results.h"
#include "text_forms.h"
#include "text_matcher.h"

namespace wadui {

// A text that a find matched: where it is, and the first of its forms that
// matched (text_forms.h).
struct FindHit {
  int16_t entry;
  int8_t subfile;
  wad::text::TextForm form;
  uint32_t text;
};
using FindHits = std::vector<FindHit>;

class FindJob : public BackgroundJob {
  Q_OBJECT

 public:
  // Finds the texts one of whose forms (text_forms.h's foundIn: the escaped
  // form, the body or the whole text decoded from `page`) holds `pattern` (in
  // any letter case unless `caseSensitive`) or matches it as a regular
  // expression.
  // REQUIRES: the pattern is not empty and, as a regular expression, valid;
  // `results` never changes while the job runs.
  FindJob(std::shared_ptr<const wad::ScanResults> results, std::optional<wad::text::CodePage> page,
          const QString& pattern, bool regex, bool caseSensitive = false,
          QObject* parent = nullptr);
  // Splits the texts among `threads` threads (0, the default: one per core
  // when there are many texts). Before start().
  void setThreads(int threads) { threads_ = threads; }
  // Cancels the find and waits for its threads (they stop within
  // wad::text::kCancelStride texts).
  ~FindJob() override = default;

  // After wait(): the texts found, in listed order (entry rows, subfiles,
  // texts); those found before a cancel when cancelled.
  std::shared_ptr<const FindHits> hits() const { return hits_; }

 private:
  void work() override;
  JobThread& thread() override { return thread_; }

  std::shared_ptr<const wad::ScanResults> results_;
  std::optional<wad::text::CodePage> page_;
  QString pattern_;
  bool regex_;
  bool caseSensitive_;
  wad::text::TextMatcher matcher_;
  int threads_ = 0;
  std::shared_ptr<const FindHits> hits_;
  JobThread thread_;  // last: joined before the members above go
};

}  // namespace wadui
