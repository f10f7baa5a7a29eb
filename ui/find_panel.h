// "Find in archive": a window of its own beside the main one, so that the main
// window's layout stays as it is. A query box (".*" makes it a regular
// expression, "Aa" matches its letter case), the texts of the whole archive that match it in either
// form, and a count. The find runs on a thread of its own (FindJob) and starts anew as the query
// changes; choosing a result (or Enter in the query box, for the first) tells the main window to
// show it. Esc clears the query, then closes.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "code_page.h"
#include "find_job.h"
#include "find_results_model.h"
#include "list_box.h"
#include "scan_results.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace wadui {

class FindPanel : public QWidget {
  Q_OBJECT

 public:
  // A tool window of `parent`.
  explicit FindPanel(QWidget* parent);
  // A find still running is cancelled and waited for.
  ~FindPanel() override;

  QLineEdit* e_find;
  QToolButton* b_findRegex;
  QToolButton* b_findCase;
  ListBox* lb_found;
  QLabel* l_found;  // how many texts matched, of how many

  // Searches `results` from now on and runs the query again; null (while a
  // scan runs) shows nothing and searches nothing.
  void setResults(std::shared_ptr<const wad::ScanResults> results);
  // Bodies are decoded from `page` from now on (none: bodies are empty); the
  // query runs again.
  void setCodePage(std::optional<wad::text::CodePage> page);

  FindResultsModel* model() const { return model_; }
  // Runs the event loop until the find (if one runs) has ended and been shown.
  void waitForSearch();

 signals:
  // The user chose a result.
  void textChosen(int entry, int subfile, int text);
  void searchEnded();

 private:
  // Starts the query anew over the results (the one running is dropped).
  void search();
  void finishSearch();
  void markPattern(const QString& error);

  std::shared_ptr<const wad::ScanResults> results_;
  std::optional<wad::text::CodePage> page_;
  int64_t totalTexts_ = 0;
  std::unique_ptr<FindJob> job_;  // replacing it drops the old find's notices
  FindResultsModel* model_;
};

}  // namespace wadui
