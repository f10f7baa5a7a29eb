/*
 * Turns the scanner's reasons into tooltip text, with the wording taken from wad::describe. For
 * rows, the directory is walked once, rows with the same sentence are gathered, and each group
 * becomes one line with its row numbers folded into ranges.
 */
#include "reason_tips.h"

#include <QStringList>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "archive_format.h"

namespace wadui {

QString noTextTableTip(int entry, int subfile, const wad::SubfileReason& reason) {
  return QStringLiteral("%1_%2 no text table: %3")
      .arg(entry)
      .arg(subfile)
      .arg(QString::fromStdString(wad::describe(reason)));
}

namespace {

// "3", "1-6, 8, 10-12"
QString rowRanges(const std::vector<int>& rows) {
  QStringList parts;
  // Expects ascending rows. Each pass takes one run of consecutive numbers: for 1, 2, 3, 8 the
  // first run ends at j = 2 and gives "1-3", the next starts at i = 3 and gives "8".
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    parts << (j == i ? QString::number(rows[i])
                     : QStringLiteral("%1-%2").arg(rows[i]).arg(rows[j]));
    i = j + 1;
  }
  return parts.join(QStringLiteral(", "));
}

}  // namespace

QString rowsNotListedTip(const wad::ScanResults& results) {
  // The sentences in the order of their first row, with every row that has it.
  std::vector<std::pair<std::string, std::vector<int>>> reasons;
  for (int row = 1; row <= wad::kDirectoryRows; ++row) {
    const wad::RowReason why = results.rowReason(row);
    if (why.check == wad::RowCheck::kListed) continue;
    std::string sentence = wad::describe(why);
    // A linear search over a vector keeps the groups in the order of their first row, which a map
    // keyed by sentence would lose.
    auto same = std::find_if(reasons.begin(), reasons.end(),
                             [&](const auto& r) { return r.first == sentence; });
    if (same == reasons.end())
      reasons.push_back({std::move(sentence), {row}});
    else
      same->second.push_back(row);
  }
  if (reasons.empty()) return QStringLiteral("every directory row is listed");
  QStringList lines;
  for (const auto& [sentence, rows] : reasons) {
    // Tested before a line is added, so 30 groups give 24 lines and then "and 6 more", while
    // exactly 24 give no such line.
    if (lines.size() == kMaxReasonLines) {
      lines << QStringLiteral("and %1 more (wadtexts --explain lists them all)")
                   .arg(qsizetype(reasons.size()) - kMaxReasonLines);
      break;
    }
    lines << QStringLiteral("%1 %2 not listed: %3")
                 .arg(rows.size() == 1 ? QStringLiteral("row") : QStringLiteral("rows"),
                      rowRanges(rows), QString::fromStdString(sentence));
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace wadui
