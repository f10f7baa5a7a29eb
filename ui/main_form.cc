#include "main_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>

#include "version.h"

namespace {

// The window's client area at start: what an outer size of 696 x 480 leaves
// inside the frame. lb_list keeps its margins to the right and bottom edges
// when the window is resized.
constexpr QSize kClientSize(688, 446);
constexpr QPoint kWindowPosition(192, 107);
constexpr QRect kTextListStart(96, 80, 577, 361);
constexpr int kTextListRightMargin = kClientSize.width() - (96 + 577);
constexpr int kTextListBottomMargin = kClientSize.height() - (80 + 361);
// The "?" button sits in the free space at the top right, in line with the
// right edge of lb_list, and never slides over b_wad (which ends at x 337).
constexpr QRect kAboutButtonStart(648, 8, 25, 25);
constexpr int kAboutButtonRightMargin = kClientSize.width() - kAboutButtonStart.right() - 1;
constexpr int kAboutButtonMinLeft = 288 + 49 + 8;

const QStringList kStartRows = {QStringLiteral("213"), QStringLiteral("456"),
                                QStringLiteral("49798")};

// The local file a drag carries, or an empty string.
QString draggedFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return {};
  const QList<QUrl> urls = mime->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return {};
  return QDir::toNativeSeparators(urls.first().toLocalFile());
}

}  // namespace

TForm1::TForm1(wadui::Dialogs* dialogs, QWidget* parent)
    : QWidget(parent),
      ownDialogs_(dialogs ? nullptr : std::make_unique<wadui::QtDialogs>()),
      dialogs_(dialogs ? dialogs : ownDialogs_.get()),
      entries_(new wadui::RowListModel(kStartRows, this)),
      subfiles_(new wadui::RowListModel(kStartRows, this)),
      texts_(new wadui::TextListModel(this)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  QFont font(QStringLiteral("Arial"));
  font.setBold(true);
  font.setPixelSize(16);
  setFont(font);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setAcceptDrops(true);

  // Created in tab order.
  e_wad = new QLineEdit(QStringLiteral("G:\\WAD.WAD"), this);
  e_wad->setObjectName(QStringLiteral("e_wad"));
  e_wad->setGeometry(96, 8, 185, 27);
  e_wad->setAcceptDrops(false);  // a dropped file goes to the window, which takes its path

  b_wad = new QPushButton(QStringLiteral("..."), this);
  b_wad->setObjectName(QStringLiteral("b_wad"));
  b_wad->setGeometry(288, 8, 49, 25);

  lb_wad = new wadui::ListBox(this);
  lb_wad->setObjectName(QStringLiteral("lb_wad"));
  lb_wad->setGeometry(8, 8, 81, 321);
  lb_wad->setModel(entries_);

  b_scan = new QPushButton(QStringLiteral("Scan!"), this);
  b_scan->setObjectName(QStringLiteral("b_scan"));
  b_scan->setGeometry(96, 40, 65, 33);

  lb_sub = new wadui::ListBox(this);
  lb_sub->setObjectName(QStringLiteral("lb_sub"));
  lb_sub->setGeometry(8, 336, 81, 105);
  lb_sub->setModel(subfiles_);

  lb_list = new wadui::ListBox(this);
  lb_list->setObjectName(QStringLiteral("lb_list"));
  lb_list->setGeometry(kTextListStart);
  lb_list->setModel(texts_);

  c_texts = new QCheckBox(QStringLiteral("c_texts"), this);
  c_texts->setObjectName(QStringLiteral("c_texts"));
  c_texts->setGeometry(200, 48, 89, 17);

  b_about = new QPushButton(QStringLiteral("?"), this);
  b_about->setObjectName(QStringLiteral("b_about"));
  b_about->setGeometry(kAboutButtonStart);
  b_about->setToolTip(QStringLiteral("About wadtexts"));

  setTabOrder(e_wad, b_wad);
  setTabOrder(b_wad, lb_wad);
  setTabOrder(lb_wad, b_scan);
  setTabOrder(b_scan, lb_sub);
  setTabOrder(lb_sub, lb_list);
  setTabOrder(lb_list, c_texts);
  setTabOrder(c_texts, b_about);

  copyAction_ = new QAction(QStringLiteral("Copy"), lb_list);
  copyAction_->setShortcut(QKeySequence::Copy);
  copyAction_->setShortcutContext(Qt::WidgetShortcut);
  lb_list->addAction(copyAction_);
  lb_list->setContextMenuPolicy(Qt::ActionsContextMenu);

  connect(b_wad, &QPushButton::clicked, this, &TForm1::b_wadClick);
  connect(b_scan, &QPushButton::clicked, this, &TForm1::b_scanClick);
  connect(lb_wad, &wadui::ListBox::rowChosen, this, &TForm1::lb_wadClick);
  connect(lb_sub, &wadui::ListBox::rowChosen, this, &TForm1::lb_subClick);
  connect(c_texts, &QCheckBox::toggled, this, &TForm1::c_textsClick);
  connect(b_about, &QPushButton::clicked, this, &TForm1::b_aboutClick);
  connect(copyAction_, &QAction::triggered, this, &TForm1::copyChosenText);

  resize(kClientSize);
  setMinimumSize(kClientSize / 2);
  move(kWindowPosition);

  c_texts->setEnabled(false);  // until bodies can be decoded
  setCodePage(QString::fromLatin1(wad::text::kDefaultCodePage));
}

TForm1::~TForm1() = default;

void TForm1::b_wadClick() {
  const QString current = e_wad->text();
  if (std::optional<QString> chosen = dialogs_->chooseFile(this, current, current))
    e_wad->setText(*chosen);
}

void TForm1::b_scanClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const wad::ScanReport report =
      scanner_.scan(QFile::encodeName(e_wad->text()).toStdString(), results_, this);
  QApplication::restoreOverrideCursor();

  switch (report.outcome) {
    case wad::ScanOutcome::kComplete:
      break;
    case wad::ScanOutcome::kOpenFailed:
    case wad::ScanOutcome::kHeaderReadFailed:
    case wad::ScanOutcome::kValidationReadFailed:
      dialogs_->showMessage(this, windowTitle(), QString::fromStdString(report.message));
      break;
    case wad::ScanOutcome::kSearchReadFailed:
    case wad::ScanOutcome::kTextMemoryLimit:
      dialogs_->showError(this, windowTitle(), QString::fromStdString(report.message));
      break;
  }
}

void TForm1::fileOpened() {
  entries_->clear();
  subfiles_->clear();
}

void TForm1::entryListed(int entryNumber) {
  entries_->append(QString::number(entryNumber));
  // Let the list show its new row; input waits until the scan ends.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::lb_wadClick() {
  subfiles_->clear();
  const int entry = results_.listedEntryAt(lb_wad->selectedRow());
  if (entry == 0) return;  // a start row, or none selected

  const int count = results_.subfileCount(entry);
  for (int n = 1; n <= count; ++n) {
    subfiles_->append(results_.hasTextTable(entry, n) ? QStringLiteral("%1_%2").arg(entry).arg(n)
                                                      : QStringLiteral("-"));
  }
  if (subfiles_->rowCount() == 0) return;  // lb_list keeps what it shows
  lb_sub->selectRowQuietly(0);
  lb_subClick();
}

void TForm1::lb_subClick() {
  texts_->setTable(nullptr);
  const int entry = results_.listedEntryAt(lb_wad->selectedRow());
  if (entry == 0) return;
  const int subfile = lb_sub->selectedRow() + 1;
  if (!results_.hasTextTable(entry, subfile)) return;  // a "-" row shows nothing
  texts_->setTable(results_.textTable(entry, subfile));
}

bool TForm1::setCodePage(const QString& name) {
  std::string error;
  std::optional<wad::text::CodePage> page = wad::text::codePageNamed(name.toStdString(), error);
  if (!page) {
    dialogs_->showError(this, windowTitle(), QString::fromStdString(error));
    return false;
  }
  texts_->setCodePage(std::move(*page));
  c_texts->setEnabled(true);
  return true;
}

void TForm1::c_textsClick() { texts_->setShowBodies(c_texts->isChecked()); }

void TForm1::b_aboutClick() {
  const QString text =
      QStringLiteral(
          "wadtexts %1\n\n"
          "Finds and reads the texts stored inside WAD archive files.\n\n"
          "Copyright (c) 2026 the wadtexts developers.\nReleased under the MIT licence.")
          .arg(QString::fromStdString(wad::versionText()));
  dialogs_->showMessage(this, QStringLiteral("About wadtexts"), text);
}

void TForm1::startWith(const QStringList& arguments) {
  if (arguments.size() < 2) return;
  e_wad->setText(arguments.at(1));
  QTimer::singleShot(0, this, &TForm1::b_scanClick);
}

void TForm1::copyChosenText() {
  const int row = lb_list->selectedRow();
  if (row < 0) return;
  QGuiApplication::clipboard()->setText(texts_->rowText(row));
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QSize size = event->size();
  lb_list->resize(
      qMax(kTextListStart.width() / 4, size.width() - kTextListStart.x() - kTextListRightMargin),
      qMax(kTextListStart.height() / 4,
           size.height() - kTextListStart.y() - kTextListBottomMargin));
  b_about->move(
      qMax(kAboutButtonMinLeft, size.width() - kAboutButtonRightMargin - kAboutButtonStart.width()),
      kAboutButtonStart.y());
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!draggedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString path = draggedFile(event->mimeData());
  if (path.isEmpty()) return;
  e_wad->setText(path);
  event->acceptProposedAction();
}
