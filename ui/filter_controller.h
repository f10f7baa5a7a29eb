// The filter of the texts a TextListModel shows: a matcher of what is typed,
// the narrowing of the last run's matches as typing goes on, and, for a
// subfile of many texts, a FilterJob on a thread of its own. The texts the
// pattern matches are kept for the whole table, apart from the rows the
// translation's state filter lets through, so that choosing another state
// only intersects the two and never looks at a text again.
#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <memory>
#include <string>

#include "filter_job.h"
#include "list_models.h"
#include "text_table.h"

namespace wad::text {
class TextMatcher;
}

namespace wadui {

class FilterController : public QObject {
  Q_OBJECT

 public:
  // Filters what `texts` shows. `texts` must outlive the controller.
  explicit FilterController(TextListModel* texts, QObject* parent = nullptr);
  ~FilterController() override;

  // Shows only the texts one of whose forms (the escaped form, the body, the
  // whole decoded text: what a find looks in) holds `pattern` (in any letter
  // case unless `caseSensitive`) or matches it as a regular expression,
  // whichever form the rows show; an empty pattern shows them all.
  // A filter still running gives way. A bad regular expression changes
  // nothing and returns why; otherwise returns an empty string. The rows show
  // at once, or once the filter's thread ends for a table of many texts.
  QString apply(const QString& pattern, bool regex, bool caseSensitive = false);
  // Shows only texts among `rows` from the next apply() on, whatever the
  // pattern (null: every text); the translation's state filter. An apply()
  // of the same pattern then takes a moment: the matches are the last run's.
  void setWithin(std::shared_ptr<const RowNumbers> rows) { within_ = std::move(rows); }
  // Drops the filter running on its thread, if any: its rows never show.
  void cancel();
  // Waits for the filter running on its thread, if any, and shows its rows.
  void finishNow();
  // True while a filter runs on its thread (its rows not shown yet).
  bool isRunning() const { return job_ != nullptr; }
  // Filters tables of at least `texts` texts on a thread (tests, benchmarks).
  void setOnThreadFrom(size_t texts) { onThreadFrom_ = texts; }

 signals:
  // A filter's rows are shown (`rowsReplaced`: the model's rows changed).
  void applied(bool rowsReplaced);

 private:
  // One filter run, so that typing on only tries what still matched.
  struct Run {
    wad::SharedTextTable table;  // kept, so that no other table can take its place
    std::string page;
    QString pattern;
    bool regex = false, caseSensitive = false;
    std::unique_ptr<wad::text::TextMatcher> matcher;
    std::shared_ptr<const RowNumbers> matches;  // of the whole table; null: every text
    std::shared_ptr<const RowNumbers> within;   // what setWithin gave; null: every text

    // Whether `other` looks for the same pattern in the same texts.
    bool sameSearch(const Run& other) const;
  };
  // Shows a run's matches among its `within` and keeps it as the last run.
  void show(Run run);
  void finishJob();

  TextListModel* texts_;
  std::shared_ptr<const RowNumbers> within_;
  Run last_;
  Run pending_;  // the run the job makes once its rows show
  size_t onThreadFrom_ = kFilterOnThreadFrom;
  std::unique_ptr<FilterJob> job_;  // replacing it drops its notices
};

}  // namespace wadui
