/*
 * A label that starts out hidden; showFor() rewrites its text, tooltip and accessible name
 * together and then shows it, so the three agree.
 */
#include "old_texts_header.h"

#include <QFileInfo>

namespace wadui {

OldTextsHeader::OldTextsHeader(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("l_oldTexts"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::ToolTipBase);
  setForegroundRole(QPalette::ToolTipText);
  setIndent(6);
  hide();
}

void OldTextsHeader::showFor(const QString& archive, int entry, int subfile) {
  // Only the file name goes into the line, to keep it short: "/a/b.wad", 7, 2 reads "b.wad 7_2".
  // The tooltip has the full path.
  const QString text = QStringLiteral("Earlier scan: %1 %2_%3 (choose an entry for the new one)")
                           .arg(QFileInfo(archive).fileName())
                           .arg(entry)
                           .arg(subfile);
  setText(text);
  setToolTip(QStringLiteral("These texts come from %1, entry %2, subfile %3. They stay until an "
                            "entry of the archive listed now is chosen.")
                 .arg(archive)
                 .arg(entry)
                 .arg(subfile));
  setAccessibleName(text);
  show();
}

}  // namespace wadui
