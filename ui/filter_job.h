// The filter of one large subfile's texts, on a thread of its own, so that a
// keystroke never waits for a regular expression tried on a million texts.
#pragma once

#include <QString>
#include <cstddef>
#include <memory>
#include <optional>

#include "background_job.h"
#include "code_page.h"
#include "list_models.h"
#include "text_table.h"

namespace wadui {

// Tables with fewer texts than this are filtered at once on the window's
// thread: the rows show with the keystroke and no thread is started. A regular
// expression takes about half a second per million texts on the window's
// thread (bench/README.md), so 50,000 texts cost about 25 ms, well within the
// 100 ms a keystroke may take; more would be felt.
constexpr size_t kFilterOnThreadFrom = 50000;

class FilterJob : public BackgroundJob {
  Q_OBJECT

 public:
  // Finds the texts of `table` one of whose forms (text_forms.h's
  // matchingTexts, bodies decoded from `page`) holds `pattern` (in any letter
  // case unless `caseSensitive`) or matches it as a regular expression; only
  // those of `within` when given. The job keeps the table and the rows it
  // reads.
  // REQUIRES: the pattern is not empty and, as a regular expression, valid;
  // `within` ascending, each below table->size().
  FilterJob(wad::SharedTextTable table, const std::optional<wad::text::CodePage>& page,
            const QString& pattern, bool regex, bool caseSensitive,
            std::shared_ptr<const RowNumbers> within, QObject* parent = nullptr);
  // Cancels the filter and waits for its thread (it stops within
  // wad::text::kCancelStride texts).
  ~FilterJob() override = default;

  // After wait(), unless cancelled: the matching texts, ascending.
  std::shared_ptr<const RowNumbers> rows() const { return rows_; }

 private:
  void work() override;
  JobThread& thread() override { return thread_; }

  wad::SharedTextTable table_;
  std::optional<wad::text::CodePage> page_;
  QString pattern_;
  bool regex_;
  bool caseSensitive_;
  std::shared_ptr<const RowNumbers> within_;
  std::shared_ptr<const RowNumbers> rows_;
  JobThread thread_;  // last: joined before the members above go
};

}  // namespace wadui
