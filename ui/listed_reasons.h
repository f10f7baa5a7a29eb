// What a box of reasons lists: a million moved texts can give as many
// warnings, so a box lists a bounded number of lines and says how many more
// there are.
#pragma once

#include <QStringList>

namespace wadui {

// A box lists about this many lines.
constexpr qsizetype kListedReasons = 1000;

// The warnings, then the errors, in about `lines` lines, a line saying how
// many of each were left out. Warnings give way first, since an error says why
// nothing was written; the last error, which says what became of the file,
// is always listed.
QStringList listedReasons(QStringList warnings, QStringList errors = {},
                          qsizetype lines = kListedReasons);

}  // namespace wadui
