/*
 * Presents the hits of a find as list rows, building a row's text only when a view asks for it.
 * data() gets its hit through hitAt(), then reads the text from the results' table and renders it
 * in the form that matched. The results and the hits are set together and cleared together,
 * because a hit holds only positions that mean something in the results it came from.
 */
#include "find_results_model.h"

#include "people_escape.h"

namespace wadui {

namespace {

// The form of text `i` that a find matched, as its row shows it.
QString shownForm(const wad::TextTable& table, size_t i, wad::text::TextForm form,
                  const std::optional<wad::text::CodePage>& page) {
  switch (form) {
    case wad::text::TextForm::kEscaped:
      return QString::fromLatin1(table.escaped(i));
    case wad::text::TextForm::kBody:
      return page ? page->toQString(table.body(i)) : QString();
    case wad::text::TextForm::kDecoded: {
      if (!page) return {};
      // appendDecodedForm adds to the string it is given, so it starts empty; the bytes it leaves
      // are read as UTF-8.
      std::string decoded;
      wad::text::appendDecodedForm(table.text(i), *page, decoded);
      return QString::fromUtf8(decoded.data(), qsizetype(decoded.size()));
    }
  }
  // Reached only by a value that the switch does not list.
  return {};
}

QString formName(wad::text::TextForm form) {
  switch (form) {
    case wad::text::TextForm::kEscaped:
      return QStringLiteral("escaped form");
    case wad::text::TextForm::kBody:
      return QStringLiteral("body");
    case wad::text::TextForm::kDecoded:
      return QStringLiteral("decoded form");
  }
  return {};
}

}  // namespace

FindResultsModel::FindResultsModel(QObject* parent) : QAbstractListModel(parent) {}

int FindResultsModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a row, and rows of a flat list have no children.
  return parent.isValid() || !hits_ ? 0 : int(hits_->size());
}

const FindHit* FindResultsModel::hitAt(int row) const {
  // Of 3 hits, row 2 is the last and row 3 gives null, as does -1, the list's row when nothing is
  // selected. The pointer points into hits_, so it must not be kept across setHits() or clear().
  if (!hits_ || row < 0 || size_t(row) >= hits_->size()) return nullptr;
  return &(*hits_)[size_t(row)];
}

QVariant FindResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this) return {};
  const FindHit* hit = hitAt(index.row());
  if (!hit) return {};
  switch (role) {
    case Qt::DisplayRole: {
      const wad::SharedTextTable table = results_->textTable(hit->entry, hit->subfile);
      const QString text = shownForm(*table, hit->text, hit->form, page_);
      // In one pass, so that a "%1" in the text stays as it is.
      return QStringLiteral("%1_%2:%3  %4")
          .arg(QString::number(hit->entry), QString::number(hit->subfile),
               QString::number(hit->text), text);
    }
    case Qt::ToolTipRole:
      // Chained calls are fine here, since numbers and a fixed form name bring in no "%1" of their
      // own.
      return QStringLiteral("entry %1, subfile %2, text %3: found in its %4")
          .arg(hit->entry)
          .arg(hit->subfile)
          .arg(hit->text)
          .arg(formName(hit->form));
    case kEntryRole:
      return int(hit->entry);
    case kSubfileRole:
      return int(hit->subfile);
    case kFoundTextRole:
      return int(hit->text);
    default:
      return {};
  }
}

void FindResultsModel::setHits(std::shared_ptr<const wad::ScanResults> results,
                               std::shared_ptr<const FindHits> hits,
                               std::optional<wad::text::CodePage> page) {
  // All three members change inside the reset, so no view reads new hits against old results, and
  // views drop the indexes they held.
  beginResetModel();
  results_ = std::move(results);
  hits_ = std::move(hits);
  page_ = std::move(page);
  endResetModel();
}

// page_ may stay: it is read only for a hit, and setHits() replaces it.
void FindResultsModel::clear() {
  beginResetModel();
  results_.reset();
  hits_.reset();
  endResetModel();
}

}  // namespace wadui
