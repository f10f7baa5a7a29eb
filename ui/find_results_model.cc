#include "find_results_model.h"

namespace wadui {

FindResultsModel::FindResultsModel(QObject* parent) : QAbstractListModel(parent) {}

int FindResultsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !hits_ ? 0 : int(hits_->size());
}

const FindHit* FindResultsModel::hitAt(int row) const {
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
      const QString text = hit->inBody
                               ? (page_ ? page_->toQString(table->body(hit->text)) : QString())
                               : QString::fromLatin1(table->escaped(hit->text));
      // In one pass, so that a "%1" in the text stays as it is.
      return QStringLiteral("%1_%2:%3  %4")
          .arg(QString::number(hit->entry), QString::number(hit->subfile),
               QString::number(hit->text), text);
    }
    case Qt::ToolTipRole:
      return QStringLiteral("entry %1, subfile %2, text %3: found in its %4")
          .arg(hit->entry)
          .arg(hit->subfile)
          .arg(hit->text)
          .arg(hit->inBody ? QStringLiteral("body") : QStringLiteral("escaped form"));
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
  beginResetModel();
  results_ = std::move(results);
  hits_ = std::move(hits);
  page_ = std::move(page);
  endResetModel();
}

void FindResultsModel::clear() {
  beginResetModel();
  results_.reset();
  hits_.reset();
  endResetModel();
}

}  // namespace wadui
