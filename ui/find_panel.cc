/*
 * Keeps one background find in step with the query box, the two toggles, the results and the code
 * page. A change to one of them leads to search(), which checks the pattern, drops the running job
 * and, when there is something to look for, starts a new one. The job's finished signal leads to
 * finishSearch(), which hands the hits to the model behind the list and emits searchEnded. A job_
 * that is set means a find whose end has not been handled yet.
 */
#include "find_panel.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "match_toggles.h"
#include "selection.h"

namespace wadui {

namespace {
const QString kQueryTip = QStringLiteral(
    "Find the texts of the whole archive whose escaped form, body or decoded text holds this "
    "(in any letter case unless \"Aa\" is down)");
}

FindPanel::FindPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool), model_(new FindResultsModel(this)) {
  setObjectName(QStringLiteral("findPanel"));
  setWindowTitle(QStringLiteral("Find in archive"));
  if (parent) setFont(parent->font());  // a window of its own takes no font from its parent
  e_find = new QLineEdit(this);
  e_find->setObjectName(QStringLiteral("e_find"));
  e_find->setPlaceholderText(QStringLiteral("Find in archive"));
  e_find->setClearButtonEnabled(true);
  e_find->setToolTip(kQueryTip);
  b_findRegex = makeRegexToggle(this, QStringLiteral("b_findRegex"), QStringLiteral("query"));
  b_findCase = makeCaseToggle(this, QStringLiteral("b_findCase"), QStringLiteral("query"));
  lb_found = new ListBox(this);
  lb_found->setObjectName(QStringLiteral("lb_found"));
  lb_found->setModel(model_);
  l_found = new QLabel(this);
  l_found->setObjectName(QStringLiteral("l_found"));

  auto* query = new QHBoxLayout;
  query->addWidget(e_find);
  query->addWidget(b_findRegex);
  query->addWidget(b_findCase);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(query);
  layout->addWidget(lb_found);
  layout->addWidget(l_found);
  resize(560, 360);

  connect(e_find, &QLineEdit::textChanged, this, &FindPanel::search);
  connect(b_findRegex, &QToolButton::toggled, this, &FindPanel::search);
  connect(b_findCase, &QToolButton::toggled, this, &FindPanel::search);
  connect(lb_found, &ListBox::rowChosen, this, [this] {
    if (const FindHit* hit = model_->hitAt(lb_found->selectedRow()))
      emit textChosen(hit->entry, hit->subfile, int(hit->text));
  });
  // Enter in the query box chooses the first result and goes to the list;
  // Esc clears the query, then closes the window.
  connect(e_find, &QLineEdit::returnPressed, this, [this] {
    const FindHit* hit = model_->hitAt(0);
    if (!hit) return;
    // Selecting quietly keeps the list from sending rowChosen, so textChosen goes out once, from
    // the emit below. With no results hitAt(0) is null and Enter does nothing.
    lb_found->selectRowQuietly(0);
    lb_found->setFocus();
    emit textChosen(hit->entry, hit->subfile, int(hit->text));
  });
  // A shortcut of the window works whichever child has the focus. Clearing the box fires
  // textChanged, so the first Esc also empties the list through search().
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
    if (!e_find->text().isEmpty())
      e_find->clear();
    else
      close();
  });
}

FindPanel::~FindPanel() = default;

void FindPanel::setResults(std::shared_ptr<const wad::ScanResults> results) {
  // Results of other results never show, whatever the query.
  job_.reset();
  // search() returns early on an invalid expression and leaves the job and the rows alone, so both
  // must go here, before results_ changes.
  model_->clear();
  results_ = std::move(results);
  totalTexts_ = results_ ? wad::exporting::shownTextCount(*results_, {}) : 0;
  search();
}

void FindPanel::setCodePage(std::optional<wad::text::CodePage> page) {
  page_ = std::move(page);
  search();
}

void FindPanel::markPattern(const QString& error) {
  // Starts from the panel's own palette each time, so an empty error brings back the normal
  // background and tip.
  QPalette palette = this->palette();
  if (!error.isEmpty()) palette.setColor(QPalette::Base, QColor(255, 200, 200));
  e_find->setPalette(palette);
  e_find->setToolTip(error.isEmpty() ? kQueryTip
                                     : QStringLiteral("Bad regular expression: ") + error);
}

void FindPanel::search() {
  const QString pattern = e_find->text();
  const bool regex = b_findRegex->isChecked();
  const bool caseSensitive = b_findCase->isChecked();
  // This matcher only tests the pattern; the job builds its own from the same three values.
  const wad::text::TextMatcher check(pattern, regex, caseSensitive);
  markPattern(check.error());
  if (!check.isValid()) {
    l_found->setText(QStringLiteral("Bad regular expression"));
    return;  // the results (and a find running) stay as they were
  }
  job_.reset();  // cancelled within wad::text::kCancelStride texts
  model_->clear();
  if (!results_) {
    l_found->setText(QStringLiteral("Nothing to search until a scan has ended"));
    return;
  }
  // FindJob requires a pattern that is not empty, so an empty box ends here with just the total.
  if (pattern.isEmpty()) {
    l_found->setText(QStringLiteral("%1 texts").arg(totalTexts_));
    return;
  }
  l_found->setText(QStringLiteral("Searching %1 texts...").arg(totalTexts_));
  job_ = std::make_unique<FindJob>(results_, page_, pattern, regex, caseSensitive);
  // Connected before start(), so that even a very short find cannot end unnoticed.
  connect(job_.get(), &FindJob::finished, this, &FindPanel::finishSearch);
  job_->start();
}

void FindPanel::finishSearch() {
  if (!job_) return;
  // Taking the job out of job_ marks the find as over, while the local keeps it alive until its
  // hits have been read. The hits may be read only after wait().
  std::unique_ptr<FindJob> ended = std::move(job_);
  ended->wait();
  model_->setHits(results_, ended->hits(), page_);
  const qsizetype found = qsizetype(ended->hits()->size());
  // (a bad expression typed meanwhile keeps its word)
  if (wad::text::TextMatcher(e_find->text(), b_findRegex->isChecked()).isValid())
    l_found->setText(QStringLiteral("%1 of %2 texts").arg(found).arg(totalTexts_));
  // Comes last, so that a listener, such as the loop in waitForSearch(), finds the rows and the
  // count already in place.
  emit searchEnded();
}

void FindPanel::waitForSearch() {
  // Without a job no searchEnded would come to end the loop, so this returns at once.
  if (!job_) return;
  QEventLoop loop;
  connect(this, &FindPanel::searchEnded, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace wadui
