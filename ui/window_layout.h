// Where each control of the window sits for a given size of its client area.
//
// At the start size every control is where it has always been; the controls
// added since then sit in the free space to the right of "..." and of c_texts.
// When the window grows, the path box takes half of the extra width, the text
// list and the filter box all of it, and the entry and subfile lists the extra
// height (the subfile list a quarter of it: five rows already fit). Below the
// start size the lists and boxes shrink, down to a minimum at which nothing is
// cut or overlapped.
#pragma once

#include <QRect>
#include <QSize>

namespace wadui {

// What a 696 x 480 window leaves inside its frame.
inline constexpr QSize kStartClientSize(688, 446);

struct WindowLayout {
  QRect e_wad, b_wad, lb_wad, b_scan, lb_sub, lb_list, c_texts, b_about;
  QRect b_export;     // "Export..."
  QRect l_status;     // what the shown texts are; during a scan, the progress and Stop
  QRect p_progress;   // in the status line's place, beside Stop
  QRect b_stop;       // at the status line's right end
  QRect cb_codePage;  // right of c_texts
  QRect e_filter;     // the filter of the shown texts
  QRect b_regex;      // ".*": the filter is a regular expression
  QRect b_find;       // "Find...": find in the whole archive
};

// REQUIRES: size is at least minimumClientSize().
WindowLayout windowLayout(QSize size);
QSize minimumClientSize();

}  // namespace wadui
