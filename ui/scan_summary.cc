/*
 * Counts what a scan listed and searched and puts the counts into short phrases. missingFrom()
 * does the counting for unfinished scans; stoppedSummary() and describeMissing() word its result,
 * while foundSummary() counts the listed entries, subfiles and texts itself.
 */
#include "scan_summary.h"

#include <QLocale>
#include <QStringList>

namespace wadui {
namespace {

QString counted(qint64 n, const char* one, const char* many) {
  // The C locale keeps the digits and the decimal point the same whatever the user's locale is.
  return QStringLiteral("%1 %2").arg(QLocale::c().toString(n), QLatin1String(n == 1 ? one : many));
}

}  // namespace

bool notSearched(const wad::ScanResults& results, int entry, int subfile) {
  return results.noTableReason(entry, subfile).check == wad::SubfileCheck::kNotSearched;
}

MissingParts missingFrom(const wad::ScanResults& results,
                         const wad::exporting::Selection& selection) {
  MissingParts missing;
  for (int index = 0; index < results.acceptedCount(); ++index) {
    const int entry = results.acceptedEntryAt(index);
    if (!wad::exporting::wantEntry(selection, entry)) continue;
    // Listed entries come first among the accepted ones. With 12 accepted and 5 listed, indexes 5
    // to 11 add 7 here, and the subfiles of those entries are not counted.
    if (index >= results.listedCount()) {
      ++missing.entriesNotListed;
      continue;
    }
    for (int n = 1; n <= results.subfileCount(entry); ++n)
      if (wad::exporting::wantSubfile(selection, n) && notSearched(results, entry, n))
        ++missing.subfilesNotSearched;
  }
  return missing;
}

QString foundSummary(const wad::ScanResults& results, qint64 milliseconds) {
  qint64 subfiles = 0;
  for (int row = 0; row < results.listedCount(); ++row)
    subfiles += results.subfileCount(results.listedEntryAt(row));
  // Two decimals below ten seconds, none from there on: 820 ms gives "0.82 s", 12400 ms gives "12
  // s".
  return QStringLiteral("%1, %2, %3 in %4 s")
      .arg(counted(results.listedCount(), "entry", "entries"),
           counted(subfiles, "subfile", "subfiles"),
           counted(qint64(wad::exporting::shownTextCount(results, {})), "text", "texts"),
           QLocale::c().toString(double(milliseconds) / 1000.0, 'f', milliseconds < 10000 ? 2 : 0));
}

QString stoppedSummary(const wad::ScanResults& results) {
  const MissingParts missing = missingFrom(results, {});
  QString line = QStringLiteral("%1 of %2 entries listed")
                     .arg(results.listedCount())
                     .arg(results.acceptedCount());
  // Unlisted entries need no words of their own here, as "5 of 12" already tells of them.
  if (missing.subfilesNotSearched > 0)
    line += QStringLiteral(", ") + counted(missing.subfilesNotSearched, "subfile", "subfiles") +
            QStringLiteral(" not searched");
  return line;
}

QString describeMissing(const MissingParts& missing) {
  // With nothing missing the list stays empty and so does the returned string.
  QStringList parts;
  if (missing.entriesNotListed > 0)
    parts << counted(missing.entriesNotListed, "entry", "entries") + QStringLiteral(" not listed");
  if (missing.subfilesNotSearched > 0)
    parts << counted(missing.subfilesNotSearched, "subfile", "subfiles") +
                 QStringLiteral(" not searched");
  return parts.join(QStringLiteral(" and "));
}

}  // namespace wadui
