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
class RowDelegate : public QStyledItemDelegate {
 public:
  static constexpr QChar kHiddenMark = QChar(char16_t(0x25A1));

  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Public so that tests can see a row as it is drawn.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class ListBox : public QListView {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 19;

  explicit ListBox(QWidget* parent = nullptr);

  // The selected row, or -1.
  int selectedRow() const;
  // Selects `row` (and makes it current) without telling anyone.
  void selectRowQuietly(int row);

 signals:
  // The user pressed a row, or moved the selection to a row with the keyboard.
  // Pressing the row already selected counts too.
  void rowChosen();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;

 private:
  bool quiet_ = false;  // inside a press or a selection made by the program
};

}  // namespace wadui
