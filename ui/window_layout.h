// Where each control of the window sits for a given size of its client area.
//
// At the start size every control is where it has always been, but for the
// lists, which end above the status line that runs along the bottom edge; the
// controls added since then sit in the free space to the right of "..." and of
// c_texts. When the window grows, the path box takes half of the extra width,
// the text list and the filter box all of it, and the entry and subfile lists
// the extra height (the subfile list a quarter of it: five rows already fit).
// Below the start size the lists and boxes shrink, down to a minimum at which
// nothing is cut or overlapped. The splitter between the left lists and the
// rest widens the left lists by `listsWider` pixels, moving everything to
// their right over.
#pragma once

#include <QRect>
#include <QSize>

namespace wadui {

// What a 696 x 480 window leaves inside its frame.
inline constexpr QSize kStartClientSize(688, 446);

struct WindowLayout {
  QRect e_wad, b_wad, lb_wad, b_scan, lb_sub, lb_list, c_texts, b_about;
  QRect b_export;     // "Export..."
  QRect statusLine;   // along the bottom edge: one message, or the progress and Stop
  QRect splitter;     // the handle between the left lists and lb_list
  QRect textsHeader;  // above lb_list's rows when they are the texts of an earlier scan
  QRect cb_codePage;  // right of c_texts
  QRect e_filter;     // the filter of the shown texts
  QRect b_regex;      // ".*": the filter is a regular expression
  QRect b_case;       // "Aa": the filter matches in exactly its letter case
  QRect b_find;       // "Find...": find in the whole archive
};

// REQUIRES: size is at least minimumClientSize(); 0 <= listsWider <=
// maxListsWider(size).
WindowLayout windowLayout(QSize size, int listsWider = 0);
QSize minimumClientSize();
// How much wider the splitter may make the left lists at `size`.
int maxListsWider(QSize size);

}  // namespace wadui
