// The models behind the window's three lists.
#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <optional>

#include "code_page.h"
#include "text_table.h"

namespace wadui {

// A short list of fixed rows, kept in the order added (entries and subfiles).
class RowListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit RowListModel(QStringList rows = {}, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  void append(const QString& row);
  void clear();
  const QStringList& rows() const { return rows_; }

 private:
  QStringList rows_;
};

// The texts of one subfile, one row each, shown in their escaped form or their
// body form. Rows are made when the view asks for them, so a table of millions
// of texts costs a row count, not millions of strings.
class TextListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit TextListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  // DisplayRole: the row as shown. ToolTipRole: where the text was found.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // Shows another table (never null); the rows are replaced.
  void setTable(wad::SharedTextTable table);
  const wad::SharedTextTable& table() const { return table_; }

  // Decodes the bodies from `page` from now on; until a page is set, bodies are
  // shown empty.
  void setCodePage(wad::text::CodePage page);

  // Switches every row between the two forms in place: the row count and the
  // rows' order stay, so does the view's selection.
  void setShowBodies(bool showBodies);
  bool showBodies() const { return showBodies_; }

  // The row as shown; empty out of range.
  QString rowText(int row) const;

 private:
  wad::SharedTextTable table_;
  bool showBodies_ = false;
  std::optional<wad::text::CodePage> codePage_;
};

}  // namespace wadui
