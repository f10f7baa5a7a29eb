/*
 * Supplies the rows the window's lists ask for. RowListModel keeps ready strings in three parallel
 * lists, while TextListModel keeps only a shared table and builds a row's text on request. In the
 * latter a row number first goes through textAt(), which applies the filter's mapping, and
 * shownForm() then picks the escaped form or the decoded body. Changes to the rows themselves are
 * wrapped in Qt's begin and end calls, and changes of look only emit dataChanged.
 */
#include "list_models.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QPalette>
#include <algorithm>

namespace wadui {

RowListModel::RowListModel(QStringList rows, QObject* parent)
    : QAbstractListModel(parent), rows_(std::move(rows)) {
  // Tooltips and notes get an empty string per starting row, so data() can index the three lists
  // with the same row number.
  toolTips_.resize(rows_.size());
  notes_.resize(rows_.size());
}

int RowListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this || index.row() >= rows_.size()) return {};
  if (role == Qt::DisplayRole) return rows_[index.row()];
  if (role == Qt::ToolTipRole && !toolTips_[index.row()].isEmpty()) return toolTips_[index.row()];
  if (role == kNoteRole && !notes_[index.row()].isEmpty()) return notes_[index.row()];
  return {};
}

void RowListModel::append(const QString& row, const QString& toolTip) {
  const int at = int(rows_.size());
  // The view must hear of the new row before the lists change. The three lists grow together to
  // stay equally long.
  beginInsertRows({}, at, at);
  rows_.append(row);
  toolTips_.append(toolTip);
  notes_.append(QString());
  endInsertRows();
}

void RowListModel::setNote(int row, const QString& note, const QString& toolTip) {
  notes_[row] = note;
  toolTips_[row] = toolTip;
  emit dataChanged(index(row), index(row), {kNoteRole, Qt::ToolTipRole});
}

void RowListModel::clear() {
  beginResetModel();
  rows_.clear();
  toolTips_.clear();
  notes_.clear();
  endResetModel();
}

namespace {

const wad::SharedTextTable& noTexts() {
  // One shared empty table stands in for "no table", so table_ can be used without a null check.
  static const wad::SharedTextTable table = std::make_shared<const wad::TextTable>();
  return table;
}

QString offsetText(int32_t value) {
  // The hexadecimal goes through uint32_t so that negative values show their bits: 4660 gives
  // "0x1234 (4660)" and -1 gives "0xFFFFFFFF (-1)".
  return QStringLiteral("0x%1 (%2)").arg(QString::number(uint32_t(value), 16).toUpper()).arg(value);
}

}  // namespace

TextListModel::TextListModel(QObject* parent) : QAbstractListModel(parent), table_(noTexts()) {}

int TextListModel::rowCount(const QModelIndex& parent) const {
  // A table never holds more than INT_MAX texts: each takes a word of a subfile
  // no larger than 2 GiB.
  if (parent.isValid()) return 0;
  return shown_ ? int(shown_->size()) : int(table_->size());
}

int TextListModel::textAt(int row) const {
  if (row < 0 || row >= rowCount()) return -1;
  return shown_ ? int((*shown_)[size_t(row)]) : row;
}

int TextListModel::rowOfText(int text) const {
  if (text < 0 || size_t(text) >= table_->size()) return -1;
  if (!shown_) return text;
  // The binary search needs shown_ ascending. With texts 2, 5 and 9 shown, text 5 gives row 1,
  // while text 6 lands on 9 and gives -1.
  const auto at = std::lower_bound(shown_->begin(), shown_->end(), uint32_t(text));
  return at != shown_->end() && *at == uint32_t(text) ? int(at - shown_->begin()) : -1;
}

QString TextListModel::shownForm(int text) const {
  if (showBodies_) return codePage_ ? codePage_->toQString(table_->body(size_t(text))) : QString();
  return QString::fromLatin1(table_->escaped(size_t(text)));
}

QString TextListModel::rowText(int row) const {
  const int text = textAt(row);
  return text < 0 ? QString() : shownForm(text);
}

QVariant TextListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this) return {};
  const int text = textAt(index.row());
  if (text < 0) return {};
  switch (role) {
    case Qt::DisplayRole:
      return shownForm(text);
    case Qt::ToolTipRole: {
      const wad::subsublist_& r = table_->record(size_t(text));
      return QStringLiteral("pointerOffset %1\nfirstPointer %2\ntextOffset %3")
          .arg(offsetText(r.pointerOffset), offsetText(r.firstPointer), offsetText(r.textOffset));
    }
    case Qt::ForegroundRole:
      if (greyed_) return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
      return {};
    case kTextIndexRole:
      return text;
    case kIndexDigitsRole:
      // A table of 1000 texts has 999 as its largest index, so this gives 3. An empty table has
      // already returned above, as textAt() finds no row in it.
      return int(QString::number(table_->size() - 1).size());
    default:
      return {};
  }
}

Qt::ItemFlags TextListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractListModel::flags(index);
  if (index.isValid()) f |= Qt::ItemIsDragEnabled;
  return f;
}

QStringList TextListModel::mimeTypes() const { return {QStringLiteral("text/plain")}; }

QMimeData* TextListModel::mimeData(const QModelIndexList& indexes) const {
  QStringList rows;
  for (const QModelIndex& index : indexes) {
    if (index.isValid() && index.model() == this) rows << rowText(index.row());
  }
  if (rows.isEmpty()) return nullptr;
  auto* mime = new QMimeData;
  mime->setText(rows.join(QLatin1Char('\n')));
  return mime;
}

void TextListModel::setTable(wad::SharedTextTable table) {
  beginResetModel();
  table_ = table ? std::move(table) : noTexts();
  // The numbers of an earlier filter index the earlier table, so they go within the same reset.
  shown_.reset();
  greyed_ = false;
  endResetModel();
}

void TextListModel::setShownTexts(std::shared_ptr<const RowNumbers> rows) {
  beginResetModel();
  shown_ = std::move(rows);
  endResetModel();
}

void TextListModel::setCodePage(wad::text::CodePage page) {
  codePage_ = std::move(page);
  // Escaped rows do not depend on the code page and need no redraw. With no rows there is no last
  // index to name.
  if (!showBodies_ || rowCount() == 0) return;
  emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
}

void TextListModel::setGreyed(bool greyed) {
  if (greyed == greyed_) return;
  greyed_ = greyed;
  if (rowCount() == 0) return;
  emit dataChanged(index(0), index(rowCount() - 1), {Qt::ForegroundRole});
}

void TextListModel::setShowBodies(bool showBodies) {
  if (showBodies == showBodies_) return;
  showBodies_ = showBodies;
  if (rowCount() == 0) return;
  emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
}

}  // namespace wadui
