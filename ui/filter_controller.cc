#include "filter_controller.h"

#include <algorithm>
#include <iterator>

#include "text_forms.h"

namespace wadui {

FilterController::FilterController(TextListModel* texts, QObject* parent)
    : QObject(parent), texts_(texts) {}

FilterController::~FilterController() = default;

namespace {

// The texts of both (null: every text), ascending.
std::shared_ptr<const RowNumbers> bothOf(const std::shared_ptr<const RowNumbers>& a,
                                         const std::shared_ptr<const RowNumbers>& b) {
  if (!a) return b;
  if (!b) return a;
  auto both = std::make_shared<RowNumbers>();
  std::set_intersection(a->begin(), a->end(), b->begin(), b->end(), std::back_inserter(*both));
  return both;
}

}  // namespace

bool FilterController::Run::sameSearch(const Run& other) const {
  return table == other.table && page == other.page && pattern == other.pattern &&
         regex == other.regex && caseSensitive == other.caseSensitive;
}

QString FilterController::apply(const QString& pattern, bool regex, bool caseSensitive) {
  auto matcher = std::make_unique<wad::text::TextMatcher>(pattern, regex, caseSensitive);
  // A bad pattern leaves a filter running, like the rows it would replace.
  if (!matcher->isValid()) return matcher->error();
  const wad::text::CodePage* page = texts_->codePage() ? &*texts_->codePage() : nullptr;
  Run run;
  run.table = texts_->table();
  run.page = page ? page->name() : std::string();
  run.pattern = pattern;
  run.regex = regex;
  run.caseSensitive = caseSensitive;
  run.within = within_;
  // The same pattern in the same texts (the state filter changed): the
  // matches found, or being found, stand.
  if (job_ && pending_.sameSearch(run)) {
    pending_.within = within_;
    return {};
  }
  cancel();
  if (!matcher->isEmpty() && last_.matcher && last_.sameSearch(run)) {
    run.matcher = std::move(last_.matcher);
    run.matches = last_.matches;
  } else if (!matcher->isEmpty()) {
    // Typing on in the same texts only narrows what matched before.
    const bool sameTexts =
        last_.matcher && last_.matches && last_.table == run.table && last_.page == run.page;
    const std::shared_ptr<const RowNumbers> tried =
        sameTexts && matcher->narrows(*last_.matcher) ? last_.matches : nullptr;
    if ((tried ? tried->size() : run.table->size()) >= onThreadFrom_) {
      job_ = std::make_unique<FilterJob>(run.table, texts_->codePage(), pattern, regex,
                                         caseSensitive, tried);
      connect(job_.get(), &FilterJob::finished, this, &FilterController::finishJob);
      run.matcher = std::move(matcher);
      pending_ = std::move(run);
      job_->start();
      return {};
    }
    run.matches = std::make_shared<const RowNumbers>(
        wad::text::matchingTexts(*run.table, page, *matcher, tried.get()));
  }
  if (!run.matcher) run.matcher = std::move(matcher);
  show(std::move(run));
  return {};
}

void FilterController::show(Run run) {
  const std::shared_ptr<const RowNumbers> rows = bothOf(run.matches, run.within);
  const bool replaced = rows || texts_->isFiltered();
  if (replaced) texts_->setShownTexts(rows);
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
  run.matches = job->rows();
  // The matches in the texts shown when it started: every change of them
  // since cancelled it, but for a change of the state filter's rows.
  show(std::move(run));
}

}  // namespace wadui
