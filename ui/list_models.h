// The models behind the window's three lists.
#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "code_page.h"
#include "text_matcher.h"
#include "text_table.h"

namespace wadui {

// A short list of fixed rows, kept in the order added (entries and subfiles),
// each with a tooltip of its own when it has one, and a note drawn beside it
// (counts) when it has one.
class RowListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    kNoteRole = Qt::UserRole + 10,  // QString: drawn at the row's right end, greyed
  };

  explicit RowListModel(QStringList rows = {}, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // `toolTip`: what hovering the row tells (none when empty).
  void append(const QString& row, const QString& toolTip = {});
  // Gives row `row` a note and a tooltip. REQUIRES: 0 <= row < rowCount().
  void setNote(int row, const QString& note, const QString& toolTip);
  void clear();
  const QStringList& rows() const { return rows_; }

 private:
  QStringList rows_;
  QStringList toolTips_;  // one per row
  QStringList notes_;     // one per row
};

// The matching texts of a filter: indices into a table, ascending.
using RowNumbers = wad::text::TextNumbers;

// The texts of one subfile, one row each, shown in their escaped form or their
// body form. Rows are made when the view asks for them, so a table of millions
// of texts costs a row count, not millions of strings.
//
// A filter shows only some texts: the model then holds the numbers of those
// texts, and row k is text rows[k]. Everything that names a row (its text, its
// tooltip, a copy, a drag) goes through that mapping.
class TextListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    kTextIndexRole = Qt::UserRole + 1,  // int: the text's index in its table
    kIndexDigitsRole,                   // int: digits of the largest index of the table
  };

  explicit TextListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  // DisplayRole: the row as shown. ToolTipRole: where the text was found.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  // Plain text: the rows as shown.
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

  // Shows another table (never null), all its texts; the rows are replaced.
  void setTable(wad::SharedTextTable table);
  const wad::SharedTextTable& table() const { return table_; }

  // Shows only the texts `rows` names (null: all of them); the rows are
  // replaced. REQUIRES: rows ascending, each below the table's size.
  void setShownTexts(std::shared_ptr<const RowNumbers> rows);
  bool isFiltered() const { return shown_ != nullptr; }
  // The texts of the table, shown or not.
  int totalCount() const { return int(table_->size()); }
  // The text shown at `row`, or -1 out of range.
  int textAt(int row) const;
  // The row that shows text `text`, or -1 when it is not shown.
  int rowOfText(int text) const;

  // Decodes the bodies from `page` from now on; until a page is set, bodies are
  // shown empty.
  void setCodePage(wad::text::CodePage page);

  // Switches every row between the two forms in place: the row count and the
  // rows' order stay, so does the view's selection.
  void setShowBodies(bool showBodies);
  bool showBodies() const { return showBodies_; }

  // Draws every row greyed (the texts of an earlier scan), until set back or
  // another table is shown.
  void setGreyed(bool greyed);
  bool isGreyed() const { return greyed_; }

  // The row as shown; empty out of range.
  QString rowText(int row) const;
  // Text `text` of the table in the shown form. REQUIRES: 0 <= text < totalCount().
  QString shownForm(int text) const;
  const std::optional<wad::text::CodePage>& codePage() const { return codePage_; }

 private:
  wad::SharedTextTable table_;
  std::shared_ptr<const RowNumbers> shown_;  // null: every text
  bool showBodies_ = false;
  bool greyed_ = false;
  std::optional<wad::text::CodePage> codePage_;
};

}  // namespace wadui
