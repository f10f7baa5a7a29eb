#include "window_layout.h"

#include <algorithm>

namespace wadui {
namespace {

constexpr int kRightMargin = 15;  // from lb_list and "?" to the right edge
constexpr int kBottomMargin = 5;  // from lb_list and lb_sub to the bottom edge
constexpr int kSubfileListStartHeight = 105;
constexpr int kGap = 6;
constexpr int kSecondRowTop = 44;  // centred on b_scan and c_texts
constexpr int kSecondRowHeight = 26;
constexpr int kCodePageWidth = 140;
constexpr int kRegexWidth = 28;
constexpr int kFindWidth = 72;
constexpr int kExportWidth = 92;  // "Export..." and its menu mark
constexpr int kStopWidth = 64;
constexpr int kMinFilterWidth = 80;
constexpr int kMinEntryListHeight = 120;

}  // namespace

WindowLayout windowLayout(QSize size) {
  const int dx = size.width() - kStartClientSize.width();
  const int dy = size.height() - kStartClientSize.height();
  WindowLayout l;

  // First row: the path, "...", "Export...", the status line, "?".
  l.e_wad = QRect(96, 8, 185 + dx / 2, 27);
  l.b_wad = QRect(l.e_wad.right() + 1 + 7, 8, 49, 25);
  l.b_export = QRect(l.b_wad.right() + 1 + 8, 8, kExportWidth, 25);
  l.b_about = QRect(size.width() - kRightMargin - 25, 8, 25, 25);
  const int statusLeft = l.b_export.right() + 1 + kGap;
  l.l_status = QRect(statusLeft, 8, l.b_about.left() - 8 - statusLeft, 25);
  l.b_stop = QRect(l.l_status.right() + 1 - kStopWidth, 8, kStopWidth, 25);
  l.p_progress = QRect(statusLeft, 8, l.b_stop.left() - kGap - statusLeft, 25);

  // Second row: "Scan!", c_texts, the code page, the filter, ".*", "Find...".
  l.b_scan = QRect(96, 40, 65, 33);
  l.c_texts = QRect(200, 48, 89, 17);
  l.cb_codePage = QRect(297, kSecondRowTop, kCodePageWidth, kSecondRowHeight);
  l.b_find =
      QRect(size.width() - kRightMargin - kFindWidth, kSecondRowTop, kFindWidth, kSecondRowHeight);
  l.b_regex =
      QRect(l.b_find.left() - kGap - kRegexWidth, kSecondRowTop, kRegexWidth, kSecondRowHeight);
  const int filterLeft = l.cb_codePage.right() + 1 + kGap;
  l.e_filter =
      QRect(filterLeft, kSecondRowTop, l.b_regex.left() - 4 - filterLeft, kSecondRowHeight);

  // The lists.
  l.lb_list = QRect(96, 80, size.width() - 96 - kRightMargin, size.height() - 80 - kBottomMargin);
  const int subfileHeight = kSubfileListStartHeight + std::max(0, dy) / 4;
  l.lb_sub = QRect(8, size.height() - kBottomMargin - subfileHeight, 81, subfileHeight);
  l.lb_wad = QRect(8, 8, 81, l.lb_sub.top() - 7 - 8);
  return l;
}

QSize minimumClientSize() {
  // The filter box keeps kMinFilterWidth; the entry list kMinEntryListHeight.
  const int width = kStartClientSize.width() -
                    (windowLayout(kStartClientSize).e_filter.width() - kMinFilterWidth);
  const int height = 8 + kMinEntryListHeight + 7 + kSubfileListStartHeight + kBottomMargin;
  return {width, height};
}

}  // namespace wadui
