#include "filter_controller.h"

#include "text_forms.h"

namespace wadui {

FilterController::FilterController(TextListModel* texts, QObject* parent)
    : QObject(parent), texts_(texts) {}

FilterController::~FilterController() = default;

QString FilterController::apply(const QString& pattern, bool regex, bool caseSensitive) {
  auto matcher = std::make_unique<wad::text::TextMatcher>(pattern, regex, caseSensitive);
  // A bad pattern leaves a filter running, like the rows it would replace.
  if (!matcher->isValid()) return matcher->error();
  cancel();
  const wad::text::CodePage* page = texts_->codePage() ? &*texts_->codePage() : nullptr;
  Run run{texts_->table(), page ? page->name() : std::string(), nullptr, within_, within_};
  if (!matcher->isEmpty()) {
    // Typing on within the same texts only narrows what matched before.
    const bool sameTexts = last_.matcher && last_.rows && last_.table == run.table &&
                           last_.page == run.page && last_.within == run.within;
    const std::shared_ptr<const RowNumbers> within =
        sameTexts && matcher->narrows(*last_.matcher) ? last_.rows : within_;
    const size_t tried = within ? within->size() : run.table->size();
    if (tried >= onThreadFrom_) {
      job_ = std::make_unique<FilterJob>(run.table, texts_->codePage(), pattern, regex,
                                         caseSensitive, within);
      connect(job_.get(), &FilterJob::finished, this, &FilterController::finishJob);
      run.matcher = std::move(matcher);
      pending_ = std::move(run);
      job_->start();
      return {};
    }
    run.rows = std::make_shared<const RowNumbers>(
        wad::text::matchingTexts(*run.table, page, *matcher, within.get()));
  }
  run.matcher = std::move(matcher);
  show(std::move(run));
  return {};
}

void FilterController::show(Run run) {
  const bool replaced = run.rows || texts_->isFiltered();
  if (replaced) texts_->setShownTexts(run.rows);
  last_ = std::move(run);
  emit applied(replaced);
}

void FilterController::cancel() {
  job_.reset();  // stops it within wad::text::kCancelStride texts
  pending_ = {};
}

void FilterController::finishNow() {
  if (job_) finishJob();
}

void FilterController::finishJob() {
  std::unique_ptr<FilterJob> job = std::move(job_);
  job->wait();
  Run run = std::move(pending_);
  pending_ = {};
  run.rows = job->rows();
  // The rows of the texts shown when it started: every change of them since
  // cancelled it.
  show(std::move(run));
}

}  // namespace wadui
