// The line above the text list while its rows are the texts of an earlier
// scan (a new scan lists another archive's entries, or could not read the
// file asked for): it names the archive and subfile they came from, and the
// rows are greyed, until an entry is chosen.
#pragma once

#include <QLabel>

namespace wadui {

class OldTextsHeader : public QLabel {
  Q_OBJECT

 public:
  explicit OldTextsHeader(QWidget* parent = nullptr);
  // Shows the header for the texts of subfile `subfile` of entry `entry` of
  // the archive at `archive`.
  void showFor(const QString& archive, int entry, int subfile);
};

}  // namespace wadui
