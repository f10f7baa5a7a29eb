#include "list_box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "list_models.h"
#include "people_escape.h"

namespace wadui {
namespace {

constexpr int kIndexPadding = 6;  // on each side of the index

}  // namespace

int RowDelegate::indexMarginWidth(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const QVariant digits = index.data(TextListModel::kIndexDigitsRole);
  if (!digits.isValid()) return 0;
  return option.fontMetrics.horizontalAdvance(QString(digits.toInt(), QLatin1Char('0'))) +
         2 * kIndexPadding;
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
  const QString note = index.data(RowListModel::kNoteRole).toString();
  if (!note.isEmpty()) {
    // The note at the right end, greyed, where the row's own text leaves
    // room for it: a count of problems after the text comes first in a
    // narrow list, and hovering the row tells what the note says.
    QStyledItemDelegate::paint(painter, option, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int room = option.rect.width() - 2 * textMargin - kIndexPadding / 2 -
                     option.fontMetrics.horizontalAdvance(index.data().toString());
    if (option.fontMetrics.horizontalAdvance(note) + kIndexPadding > room) return;
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(option.palette.color(selected ? QPalette::Normal : QPalette::Disabled,
                                         selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(option.rect.adjusted(0, 0, -kIndexPadding / 2, 0),
                      Qt::AlignRight | Qt::AlignVCenter, note);
    painter->restore();
    return;
  }
  const int margin = indexMarginWidth(option, index);
  if (margin == 0) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QRect numberRect = option.rect;
  numberRect.setWidth(margin - kIndexPadding);
  painter->save();
  painter->setPen(option.palette.color(QPalette::Disabled, QPalette::Text));
  painter->drawText(numberRect, Qt::AlignRight | Qt::AlignVCenter,
                    QString::number(index.data(TextListModel::kTextIndexRole).toInt()));
  painter->restore();
  QStyleOptionViewItem textOption = option;
  textOption.rect.setLeft(option.rect.left() + margin);
  QStyledItemDelegate::paint(painter, textOption, index);
}

bool RowDelegate::isCut(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  opt.rect.setLeft(option.rect.left() + indexMarginWidth(option, index));
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // As the style lays the text out: its rect, less a margin on each side.
  const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
  return opt.fontMetrics.horizontalAdvance(opt.text) > textRect.width() - 2 * textMargin;
}

QString RowDelegate::toolTip(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QString where = index.data(Qt::ToolTipRole).toString();
  const QVariant number = index.data(TextListModel::kTextIndexRole);
  if (!number.isValid()) return where;
  // Rich text, so that a text's own "<" and "&" show as they are.
  QString tip;
  if (isCut(option, index)) {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    tip += QStringLiteral("<p style='white-space:pre-wrap'>") + opt.text.toHtmlEscaped() +
           QStringLiteral("</p>");
  }
  tip += QStringLiteral("<p style='white-space:pre'>index %1\n").arg(number.toInt()) +
         where.toHtmlEscaped() + QStringLiteral("</p>");
  return tip;
}

bool RowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                            const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip || !index.isValid() ||
      !index.data(TextListModel::kTextIndexRole).isValid())
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  QToolTip::showText(event->globalPos(), toolTip(option, index), view->viewport(), option.rect);
  return true;
}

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
  setLayoutMode(QListView::Batched);
  setBatchSize(kLayoutBatch);
  setWordWrap(false);
  // Rows are made on demand, so no row's width is known ahead: a long row ends
  // in an ellipsis rather than giving the list a horizontal scroll bar.
  setTextElideMode(Qt::ElideRight);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int ListBox::selectedRow() const {
  if (!selectionModel()) return -1;
  const QModelIndex current = selectionModel()->currentIndex();
  if (current.isValid() && selectionModel()->isSelected(current)) return current.row();
  // Ranges, not rows: every text of a large subfile may be selected.
  const QItemSelection selection = selectionModel()->selection();
  return selection.isEmpty() ? -1 : selection.first().top();
}

void ListBox::keyPressEvent(QKeyEvent* event) {
  // Focus alone makes the first row current without selecting it: the first
  // Down would otherwise choose the second.
  if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier && model() &&
      model()->rowCount() > 0 && selectionModel() && !selectionModel()->hasSelection()) {
    const QModelIndex first = model()->index(0, 0);
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
    scrollTo(first);
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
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

void ListBox::scrollTo(const QModelIndex& index, ScrollHint hint) {
  // A row not laid out yet has no place in the list to scroll to.
  if (index.isValid() && layoutMode() == QListView::Batched && !visualRect(index).isValid()) {
    setLayoutMode(QListView::SinglePass);
    doItemsLayout();
    setLayoutMode(QListView::Batched);
  }
  QListView::scrollTo(index, hint);
}

bool ListBox::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip && !emptySpaceToolTip_.isEmpty()) {
    const auto* help = static_cast<QHelpEvent*>(event);
    if (!indexAt(help->pos()).isValid()) {
      QToolTip::showText(help->globalPos(), emptySpaceToolTip_, viewport());
      return true;
    }
  }
  return QListView::viewportEvent(event);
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
