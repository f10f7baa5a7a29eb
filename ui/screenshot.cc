// Shows the window, scans an archive, chooses an entry and one of its subfiles,
// and saves a picture of the window. Used by scripts/screenshot for the README.
// Usage: wadtexts-screenshot ARCHIVE OUTPUT.png [ENTRY_ROW [SUBFILE_ROW [bodies]]]
//                            [--find QUERY FIND.png]
//                            [--translation FILE TRANSLATION.png WRITE.png]
// Rows count from 0; "bodies" ticks c_texts. With --find, QUERY is looked for
// in the whole archive, its first result chosen, and the find window saved too.
// With --translation, FILE (PO or CSV) is opened for the archive, the window
// saved with each text's translation and state, and the dialog that "Write
// translated archive..." shows first saved too (then cancelled).
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <cstdio>
#include <optional>

#include "find_panel.h"
#include "main_form.h"
#include "translation_controller.h"

namespace {

// Answers the write's file dialog with a file beside the picture, and saves a
// picture of the dialog that confirms the write, which it then cancels.
class WriteDialogPicture : public wadui::PrintedDialogs {
 public:
  explicit WriteDialogPicture(QString picture) : picture_(std::move(picture)) {}
  std::optional<wadui::SaveChoice> chooseSaveFile(QWidget*, const QString& path,
                                                  const QStringList&) override {
    return wadui::SaveChoice{QDir(QFileInfo(picture_).path()).filePath(QFileInfo(path).fileName()),
                             0};
  }
  std::optional<bool> confirmWrite(QWidget* parent, const QString& totals, bool grow) override {
    wadui::WriteDialog dialog(parent, totals, grow);
    dialog.show();
    QApplication::processEvents();
    saved = dialog.grab().save(picture_);
    return std::nullopt;
  }
  bool saved = false;

 private:
  QString picture_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments();
  QString findQuery, findPicture;
  const qsizetype find = args.indexOf(QStringLiteral("--find"));
  if (find >= 0 && find + 2 < args.size()) {
    findQuery = args[find + 1];
    findPicture = args[find + 2];
    args.remove(find, 3);
  }
  if (find >= 0 && findPicture.isEmpty()) args.clear();
  QString translation, translationPicture, writePicture;
  const qsizetype translated = args.indexOf(QStringLiteral("--translation"));
  if (translated >= 0 && translated + 3 < args.size()) {
    translation = args[translated + 1];
    translationPicture = args[translated + 2];
    writePicture = args[translated + 3];
    args.remove(translated, 4);
  }
  if (translated >= 0 && writePicture.isEmpty()) args.clear();
  if (args.size() < 3 || args.size() > 6) {
    std::fprintf(stderr,
                 "usage: wadtexts-screenshot ARCHIVE OUTPUT.png [ENTRY_ROW [SUBFILE_ROW "
                 "[bodies]]] [--find QUERY FIND.png] [--translation FILE TRANSLATION.png "
                 "WRITE.png]\n");
    return 2;
  }
  const int entryRow = args.size() > 3 ? args[3].toInt() : 0;
  const int subfileRow = args.size() > 4 ? args[4].toInt() : 0;
  const bool bodies = args.size() > 5 && args[5] == QLatin1String("bodies");

  WriteDialogPicture dialogs(writePicture);
  TForm1 form(&dialogs);
  form.show();
  form.e_wad->setText(args[1]);
  form.b_scanClick();
  form.waitForScan();
  if (dialogs.failed) return 1;

  form.lb_wad->selectRowQuietly(entryRow);
  form.lb_wadClick();
  if (subfileRow != 0) {
    form.lb_sub->selectRowQuietly(subfileRow);
    form.lb_subClick();
  }
  form.c_texts->setChecked(bodies);
  form.lb_list->selectRowQuietly(0);
  form.lb_list->setFocus();
  QApplication::processEvents();

  if (!form.grab().save(args[2])) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(args[2]));
    return 1;
  }

  if (!findQuery.isEmpty()) {
    wadui::FindPanel* panel = form.findPanel;
    form.b_findClick();
    panel->resize(520, 240);
    panel->e_find->setText(findQuery);
    panel->waitForSearch();
    panel->lb_found->selectRowQuietly(0);
    QApplication::processEvents();
    if (!panel->grab().save(findPicture)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(findPicture));
      return 1;
    }
  }

  if (!translation.isEmpty()) {
    wadui::TranslationController* view = form.translationView();
    QEventLoop read;
    QObject::connect(view, &wadui::TranslationController::readEnded, &read, &QEventLoop::quit);
    form.openTranslation(translation);
    read.exec();
    if (!view->isOpen()) return 1;
    // Wide enough for the status line's counts.
    form.resize(form.width() * 5 / 4, form.height());
    form.lb_list->selectRowQuietly(0);
    form.lb_list->setFocus();
    QApplication::processEvents();
    if (!form.grab().save(translationPicture)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(translationPicture));
      return 1;
    }
    view->writeArchive();
    if (!dialogs.saved) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(writePicture));
      return 1;
    }
  }
  return 0;
}
