#include "find_job.h"

#include <algorithm>

#include "selection.h"

namespace wadui {

FindJob::FindJob(std::shared_ptr<const wad::ScanResults> results,
                 std::optional<wad::text::CodePage> page, const QString& pattern, bool regex,
                 bool caseSensitive, QObject* parent)
    : BackgroundJob(parent),
      results_(std::move(results)),
      page_(std::move(page)),  // a copy: the find decodes beside the window
      pattern_(pattern),
      regex_(regex),
      caseSensitive_(caseSensitive),
      matcher_(pattern, regex, caseSensitive),
      hits_(std::make_shared<const FindHits>()) {}

namespace {

// One subfile's texts, and where they start among all the texts searched.
struct Piece {
  int entry;
  int subfile;
  wad::SharedTextTable table;
  int64_t first;
};

}  // namespace

void FindJob::work() {
  const wad::ScanResults& r = *results_;
  std::vector<Piece> pieces;
  int64_t total = 0;
  wad::exporting::forEachShown(
      r, {}, [](int) {},
      [&](int entry, int n, const wad::exporting::ShownTexts& texts) {
        const int64_t size = int64_t(texts.size());
        if (size > 0) pieces.push_back({entry, n, r.textTable(entry, n), total});
        total += size;
      });

  // Texts [begin, end) of all of them, in order, with a matcher of its own.
  const auto searchRange = [&](int64_t begin, int64_t end, wad::text::TextMatcher& matcher,
                               const std::optional<wad::text::CodePage>& ownPage, FindHits& hits) {
    const wad::text::CodePage* page = ownPage ? &*ownPage : nullptr;
    auto piece = std::upper_bound(pieces.begin(), pieces.end(), begin,
                                  [](int64_t at, const Piece& p) { return at < p.first; });
    if (piece != pieces.begin()) --piece;
    for (; piece != pieces.end() && piece->first < end; ++piece) {
      const size_t from = size_t(std::max<int64_t>(begin - piece->first, 0));
      const size_t to =
          size_t(std::min<int64_t>(end - piece->first, int64_t(piece->table->size())));
      for (size_t i = from; i < to; ++i) {
        // A new query replaces this one at once, even in a subfile of
        // millions of texts.
        if (i % wad::text::kCancelStride == 0 && cancelRequested()) return;
        const std::optional<wad::text::TextForm> form =
            wad::text::foundIn(matcher, piece->table->text(i), page);
        if (form)
          hits.push_back({int16_t(piece->entry), int8_t(piece->subfile), *form, uint32_t(i)});
      }
    }
  };

  // Many texts are split between the processor's cores, each part in order,
  // and the parts joined in order.
  // A helper brings a thread, a matcher and a code page of its own; below
  // this many texts to take over, starting it costs about what it saves.
  const int64_t kTextsPerHelper = 32768;
  const int workers =
      threads_ > 0 ? threads_
                   : int(std::clamp<int64_t>(std::min<int64_t>(std::thread::hardware_concurrency(),
                                                               total / kTextsPerHelper),
                                             1, 8));
  std::vector<FindHits> parts(static_cast<size_t>(workers));
  std::vector<std::thread> helpers;
  const auto bound = [&](int k) { return total * k / workers; };
  for (int k = 1; k < workers; ++k) {
    // Each helper decodes through a copy of its own.
    helpers.emplace_back([&, k, page = page_] {
      wad::text::TextMatcher matcher(pattern_, regex_, caseSensitive_);
      searchRange(bound(k), bound(k + 1), matcher, page, parts[size_t(k)]);
    });
  }
  searchRange(bound(0), bound(1), matcher_, page_, parts[0]);
  for (std::thread& helper : helpers) helper.join();

  auto hits = std::make_shared<FindHits>(std::move(parts[0]));
  for (size_t k = 1; k < parts.size(); ++k)
    hits->insert(hits->end(), parts[k].begin(), parts[k].end());
  hits_ = std::move(hits);
}

}  // namespace wadui
