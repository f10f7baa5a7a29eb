// The texts a find in the whole archive matched, one row each:
//   "12_2:37  the text"    (entry_subfile:index, as the PO file's msgctxt)
// in the form that matched (the escaped form, or the body when only the body
// did). Rows are made when the view asks for them, so a million results cost
// a row count.
#pragma once

#include <QAbstractListModel>
#include <memory>
#include <optional>

#include "code_page.h"
#include "find_job.h"
#include "scan_results.h"

namespace wadui {

class FindResultsModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    kEntryRole = Qt::UserRole + 20,  // int
    kSubfileRole,                    // int
    kFoundTextRole,                  // int: the text's index in its subfile
  };

  explicit FindResultsModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  // DisplayRole: the row; ToolTipRole: where the text is and which form matched.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // Shows `hits` of `results`, bodies decoded from `page`; the rows are
  // replaced. REQUIRES: every hit names a text of `results`.
  void setHits(std::shared_ptr<const wad::ScanResults> results,
               std::shared_ptr<const FindHits> hits, std::optional<wad::text::CodePage> page);
  void clear();
  // The hit at `row`, or null out of range.
  const FindHit* hitAt(int row) const;

 private:
  std::shared_ptr<const wad::ScanResults> results_;
  std::shared_ptr<const FindHits> hits_;
  std::optional<wad::text::CodePage> page_;
};

}  // namespace wadui
