#include "list_models.h"

namespace wadui {

RowListModel::RowListModel(QStringList rows, QObject* parent)
    : QAbstractListModel(parent), rows_(std::move(rows)) {}

int RowListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this || index.row() >= rows_.size()) return {};
  if (role == Qt::DisplayRole) return rows_[index.row()];
  return {};
}

void RowListModel::append(const QString& row) {
  const int at = int(rows_.size());
  beginInsertRows({}, at, at);
  rows_.append(row);
  endInsertRows();
}

void RowListModel::clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

namespace {

const wad::SharedTextTable& noTexts() {
  static const wad::SharedTextTable table = std::make_shared<const wad::TextTable>();
  return table;
}

QString offsetText(int32_t value) {
  return QStringLiteral("0x%1 (%2)").arg(QString::number(uint32_t(value), 16).toUpper()).arg(value);
}

}  // namespace

TextListModel::TextListModel(QObject* parent) : QAbstractListModel(parent), table_(noTexts()) {}

int TextListModel::rowCount(const QModelIndex& parent) const {
  // A table never holds more than INT_MAX texts: each takes a word of a subfile
  // no larger than 2 GiB.
  return parent.isValid() ? 0 : int(table_->size());
}

QString TextListModel::rowText(int row) const {
  if (row < 0 || size_t(row) >= table_->size()) return {};
  if (showBodies_) return codePage_ ? codePage_->toQString(table_->body(size_t(row))) : QString();
  return QString::fromLatin1(table_->escaped(size_t(row)));
}

QVariant TextListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this || size_t(index.row()) >= table_->size()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return rowText(index.row());
    case Qt::ToolTipRole: {
      const wad::subsublist_& r = table_->record(size_t(index.row()));
      return QStringLiteral("pointerOffset %1\nfirstPointer %2\ntextOffset %3")
          .arg(offsetText(r.pointerOffset), offsetText(r.firstPointer), offsetText(r.textOffset));
    }
    default:
      return {};
  }
}

void TextListModel::setTable(wad::SharedTextTable table) {
  beginResetModel();
  table_ = table ? std::move(table) : noTexts();
  endResetModel();
}

void TextListModel::setCodePage(wad::text::CodePage page) {
  codePage_ = std::move(page);
  if (!showBodies_ || table_->empty()) return;
  emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
}

void TextListModel::setShowBodies(bool showBodies) {
  if (showBodies == showBodies_) return;
  showBodies_ = showBodies;
  if (table_->empty()) return;
  emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
}

}  // namespace wadui
