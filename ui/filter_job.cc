#include "filter_job.h"

#include "text_forms.h"

namespace wadui {

FilterJob::FilterJob(wad::SharedTextTable table, const std::optional<wad::text::CodePage>& page,
                     const QString& pattern, bool regex, bool caseSensitive,
                     std::shared_ptr<const RowNumbers> within, QObject* parent)
    : BackgroundJob(parent),
      table_(std::move(table)),
      page_(page),  // a copy: the filter decodes beside the window
      pattern_(pattern),
      regex_(regex),
      caseSensitive_(caseSensitive),
      within_(std::move(within)) {}

void FilterJob::work() {
  // A matcher of the job's own: it keeps state while it matches.
  wad::text::TextMatcher matcher(pattern_, regex_, caseSensitive_);
  RowNumbers rows = wad::text::matchingTexts(*table_, page_ ? &*page_ : nullptr, matcher,
                                             within_.get(), &cancelFlag());
  if (!cancelRequested()) rows_ = std::make_shared<const RowNumbers>(std::move(rows));
}

}  // namespace wadui
