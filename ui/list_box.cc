#include "list_box.h"

#include <QMouseEvent>

#include "people_escape.h"

namespace wadui {

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return {QStyledItemDelegate::sizeHint(option, index).width(), ListBox::kRowHeight};
}

void RowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // The base has already turned "\n" into a line separator.
  for (QChar& c : option->text) {
    if (c.category() == QChar::Other_Control || wad::text::isHiddenFromPeople(c.unicode()))
      c = kHiddenMark;
  }
}

ListBox::ListBox(QWidget* parent) : QListView(parent) {
  setItemDelegate(new RowDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
  setWordWrap(false);
  // Rows are made on demand, so no row's width is known ahead: a long row ends
  // in an ellipsis rather than giving the list a horizontal scroll bar.
  setTextElideMode(Qt::ElideRight);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int ListBox::selectedRow() const {
  if (!selectionModel()) return -1;
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void ListBox::selectRowQuietly(int row) {
  const bool wasQuiet = quiet_;
  quiet_ = true;
  const QModelIndex index = model() ? model()->index(row, 0) : QModelIndex();
  if (index.isValid())
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  else
    selectionModel()->clearSelection();
  quiet_ = wasQuiet;
}

void ListBox::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const bool wasQuiet = quiet_;
  quiet_ = true;
  QListView::mousePressEvent(event);
  quiet_ = wasQuiet;
  // One notice per press on a row, whether or not it was selected already.
  if (!quiet_ && index.isValid()) emit rowChosen();
}

void ListBox::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QListView::selectionChanged(selected, deselected);
  if (!quiet_ && !selected.isEmpty()) emit rowChosen();
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index,
                                                              const QEvent* event) const {
  // A chosen row stays chosen until another is: Ctrl+click does not clear it.
  const QItemSelectionModel::SelectionFlags command = QListView::selectionCommand(index, event);
  if (command & QItemSelectionModel::Deselect) return QItemSelectionModel::NoUpdate;
  return command;
}

}  // namespace wadui
