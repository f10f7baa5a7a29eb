#include "window_layout.h"

#include <algorithm>

namespace wadui {
namespace {

constexpr int kRightMargin = 15;  // from lb_list and "?" to the right edge
constexpr int kBottomMargin = 5;  // from the status line to the bottom edge
constexpr int kStatusHeight = 22;
constexpr int kStatusGap = 4;  // between the lists and the status line
constexpr int kSubfileListStartHeight = 105;
constexpr int kGap = 6;
constexpr int kSecondRowTop = 44;  // centred on b_scan and c_texts
constexpr int kSecondRowHeight = 26;
constexpr int kCodePageWidth = 140;
constexpr int kToggleWidth = 28;
constexpr int kFindWidth = 72;
constexpr int kExportWidth = 92;  // "Export..." and its menu mark
constexpr int kMinFilterWidth = 80;
constexpr int kMinEntryListHeight = 120;
constexpr int kHeaderHeight = 22;

}  // namespace

WindowLayout windowLayout(QSize size, int listsWider) {
  // Everything right of the left lists is laid out as in a window narrower by
  // `listsWider`, then moved over by as much.
  const int width = size.width() - listsWider;
  const int dx = width - kStartClientSize.width();
  const int dy = size.height() - kStartClientSize.height();
  const auto over = [listsWider](QRect r) { return r.translated(listsWider, 0); };
  WindowLayout l;

  // First row: the path, "...", "Export...", "?".
  l.e_wad = over(QRect(96, 8, 185 + dx / 2, 27));
  l.b_wad = QRect(l.e_wad.right() + 1 + 7, 8, 49, 25);
  l.b_export = QRect(l.b_wad.right() + 1 + 8, 8, kExportWidth, 25);
  l.b_about = QRect(size.width() - kRightMargin - 25, 8, 25, 25);

  // Second row: "Scan!", c_texts, the code page, the filter, ".*", "Aa", "Find...".
  l.b_scan = over(QRect(96, 40, 65, 33));
  l.c_texts = over(QRect(200, 48, 89, 17));
  l.cb_codePage = over(QRect(297, kSecondRowTop, kCodePageWidth, kSecondRowHeight));
  l.b_find =
      QRect(size.width() - kRightMargin - kFindWidth, kSecondRowTop, kFindWidth, kSecondRowHeight);
  l.b_case =
      QRect(l.b_find.left() - kGap - kToggleWidth, kSecondRowTop, kToggleWidth, kSecondRowHeight);
  l.b_regex =
      QRect(l.b_case.left() - 2 - kToggleWidth, kSecondRowTop, kToggleWidth, kSecondRowHeight);
  const int filterLeft = l.cb_codePage.right() + 1 + kGap;
  l.e_filter =
      QRect(filterLeft, kSecondRowTop, l.b_regex.left() - 4 - filterLeft, kSecondRowHeight);

  // The status line, then the lists above it.
  l.statusLine = QRect(8, size.height() - kBottomMargin - kStatusHeight,
                       size.width() - 8 - kRightMargin, kStatusHeight);
  const int listsBottom = l.statusLine.top() - kStatusGap;  // one past the last pixel
  const int listLeft = 96 + listsWider;
  l.lb_list = QRect(listLeft, 80, size.width() - listLeft - kRightMargin, listsBottom - 80);
  l.textsHeader = QRect(listLeft, 80, l.lb_list.width(), kHeaderHeight);
  const int subfileHeight = kSubfileListStartHeight + std::max(0, dy) / 4;
  l.lb_sub = QRect(8, listsBottom - subfileHeight, 81 + listsWider, subfileHeight);
  l.lb_wad = QRect(8, 8, 81 + listsWider, l.lb_sub.top() - 7 - 8);
  l.splitter = QRect(l.lb_wad.right() + 1, 8, listLeft - l.lb_wad.right() - 1, listsBottom - 8);
  return l;
}

QSize minimumClientSize() {
  // The filter box keeps kMinFilterWidth; the entry list kMinEntryListHeight.
  const int width = kStartClientSize.width() -
                    (windowLayout(kStartClientSize).e_filter.width() - kMinFilterWidth);
  const int height = 8 + kMinEntryListHeight + 7 + kSubfileListStartHeight + kStatusGap +
                     kStatusHeight + kBottomMargin;
  return {width, height};
}

int maxListsWider(QSize size) { return std::max(0, size.width() - minimumClientSize().width()); }

}  // namespace wadui
