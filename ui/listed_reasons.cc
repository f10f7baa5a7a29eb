#include "listed_reasons.h"

#include <algorithm>

namespace wadui {
namespace {

// `list` cut to `lines` lines (at least one), of which one says how many
// more there were; with `keepLast`, the last line stays last.
void cut(QStringList& list, qsizetype lines, const char* what, bool keepLast) {
  if (list.size() <= lines) return;
  const QString last = list.back();
  const qsizetype kept = std::max<qsizetype>(lines - 1 - (keepLast ? 1 : 0), 0);
  const qsizetype more = list.size() - kept - (keepLast ? 1 : 0);
  list.resize(kept);
  list << QStringLiteral("... and %1 more %2").arg(more).arg(QLatin1String(what));
  if (keepLast) list << last;
}

}  // namespace

QStringList listedReasons(QStringList warnings, QStringList errors, qsizetype lines) {
  cut(errors, lines, "errors", true);
  cut(warnings, std::max<qsizetype>(lines - errors.size(), 0), "warnings", false);
  return warnings + errors;
}

}  // namespace wadui
