#include "find_job.h"

namespace wadui {

FindJob::FindJob(std::shared_ptr<const wad::ScanResults> results,
                 std::optional<wad::text::CodePage> page, const QString& pattern, bool regex,
                 QObject* parent)
    : QObject(parent),
      results_(std::move(results)),
      page_(std::move(page)),
      matcher_(pattern, regex),
      hits_(std::make_shared<const FindHits>()) {}

void FindJob::start() {
  thread_ = std::thread([this] {
    run();
    emit finished();
  });
}

FindJob::~FindJob() {
  cancel();
  wait();
}

void FindJob::wait() {
  if (thread_.joinable()) thread_.join();
}

void FindJob::run() {
  auto hits = std::make_shared<FindHits>();
  const wad::text::CodePage* page = page_ ? &*page_ : nullptr;
  const wad::ScanResults& r = *results_;
  for (int row = 0; row < r.listedCount(); ++row) {
    const int entry = r.listedEntryAt(row);
    for (int n = 1; n <= r.subfileCount(entry); ++n) {
      const wad::SharedTextTable table = r.textTable(entry, n);
      for (size_t i = 0; i < table->size(); ++i) {
        // A new query replaces this one at once, even in a subfile of
        // millions of texts.
        if (i % 4096 == 0 && cancel_.load(std::memory_order_relaxed)) {
          hits_ = std::move(hits);
          return;
        }
        const wad::Bytes text = table->text(i);
        if (matcher_.escapedMatches(text))
          hits->push_back({int16_t(entry), int8_t(n), false, uint32_t(i)});
        else if (matcher_.bodyMatches(wad::bodyForm(text), page))
          hits->push_back({int16_t(entry), int8_t(n), true, uint32_t(i)});
      }
    }
  }
  hits_ = std::move(hits);
}

}  // namespace wadui
