// A single-selection list of rows 19 pixels high that tells when the user
// chooses a row, by mouse or keyboard, but not when the program selects one.
#pragma once

#include <QListView>
#include <QStyledItemDelegate>

namespace wadui {

// Draws every row at the same fixed height on one line. A control character (a
// line break, a tab, U+0098), a bidirectional control or an invisible character
// (people_escape.h lists them) is drawn as a box, so a row never wraps, jumps or
// reorders and every character of it shows. Only the drawing changes: the
// model's text, which copy gives, stays exact.
//
// A row with a note (RowListModel::kNoteRole) has it drawn greyed at its right
// end.
//
// A row of texts (a model that gives TextListModel::kTextIndexRole) starts with
// the text's index in its table, in a margin of its own, so that a row can be
// matched with the dumper's lines even when a filter hides others. Hovering a
// row that is cut short shows the whole row as drawn, then its index and the
// model's tooltip (where the text was found).
class RowDelegate : public QStyledItemDelegate {
 public:
  static constexpr QChar kHiddenMark = QChar(char16_t(0x25A1));

  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;
  // Public so that tests can see a row as it is drawn.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  // The row's text as drawn and whether it is cut short in `option`'s rect;
  // the tooltip a hover shows.
  bool isCut(const QStyleOptionViewItem& option, const QModelIndex& index) const;
  QString toolTip(const QStyleOptionViewItem& option, const QModelIndex& index) const;

 private:
  // The width of the index margin of `index`'s row; 0 when the row has none.
  int indexMarginWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

class ListBox : public QListView {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 19;
  // Rows laid out per turn of the event loop after the rows change: a million
  // rows laid out at once keep the window's thread busy for a tenth of a
  // second or more (bench/gui/translation_bench), 20,000 for a few
  // milliseconds; the scroll bar grows as the rest are laid out.
  static constexpr int kLayoutBatch = 20000;

  explicit ListBox(QWidget* parent = nullptr);

  // The selected row (the current one when several are), or -1.
  int selectedRow() const;
  // Selects `row` (and makes it current) without telling anyone.
  void selectRowQuietly(int row);
  // Scrolls to `index` even when the rows are still being laid out (see
  // kLayoutBatch): the rest are laid out at once first.
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  // What hovering the list below its rows (or an empty list) tells; none when
  // empty.
  void setEmptySpaceToolTip(const QString& toolTip) { emptySpaceToolTip_ = toolTip; }
  const QString& emptySpaceToolTip() const { return emptySpaceToolTip_; }

 signals:
  // The user pressed a row, or moved the selection to a row with the keyboard.
  // Pressing the row already selected counts too.
  void rowChosen();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  // Down with nothing selected chooses the first row, wherever the cursor is.
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;

 private:
  bool quiet_ = false;  // inside a press or a selection made by the program
  QString emptySpaceToolTip_;
};

}  // namespace wadui
