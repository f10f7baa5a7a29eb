// The translation beside each text: a model over the text list that adds each
// text's translation and state, the delegate that draws them as a second
// column with the state's mark, and a model over the entry and subfile lists
// that adds each row's count of problems.
#pragma once

#include <QIdentityProxyModel>
#include <functional>
#include <memory>

#include "list_box.h"
#include "list_models.h"
#include "translation_job.h"

namespace wadui {

// A state's mark: a symbol (colour is never its only sign) and its colour.
struct StateMark {
  QChar symbol;
  QColor colour;
};
StateMark stateMark(wad::patch::TextState state);
// What hovering a text tells of its state: the state's words, then the bytes
// used and the room, or the reason of a problem.
QString stateToolTip(const LoadedTranslation& translation, const wad::patch::SubfileStates& states,
                     const wad::TextTable& table, int text);

class TranslationRowsModel : public QIdentityProxyModel {
  Q_OBJECT

 public:
  enum Role {
    kStateRole = Qt::UserRole + 16,  // int (TextState); none without a translation
    kTranslationRole,                // QString: the translation, unspellable characters marked
  };
  // Around each character the code page cannot spell.
  static constexpr QChar kBadOpen = QChar(char16_t(0x27E6)), kBadClose = QChar(char16_t(0x27E7));

  explicit TranslationRowsModel(TextListModel* texts, QObject* parent = nullptr);

  // ToolTipRole and AccessibleTextRole gain the state; the roles above are added.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // Shows the states of `states` (null: none, the rows as without a translation).
  void setStates(std::shared_ptr<const LoadedTranslation> translation,
                 const wad::patch::SubfileStates* states);
  bool hasStates() const { return states_ != nullptr; }

 private:
  TextListModel* texts_;
  std::shared_ptr<const LoadedTranslation> translation_;
  const wad::patch::SubfileStates* states_ = nullptr;  // of translation_
};

// Draws a text row in the left part and, when the model gives a state, the
// state's mark and the translation in the right part.
class TranslationDelegate : public RowDelegate {
 public:
  using RowDelegate::RowDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  // The left part, where the text is drawn.
  static QRect textRect(const QRect& row, bool translated);
};

// Rows of the entry or subfile list, each followed by its count of problems
// ("7  ⚠3") when it has some, said in its tooltip too.
class ProblemCountModel : public QIdentityProxyModel {
  Q_OBJECT

 public:
  // `problems`: the problems of the list's row.
  ProblemCountModel(QAbstractItemModel* rows, std::function<int(int row)> problems,
                    QObject* parent = nullptr);
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // The counts have changed: every row is drawn again.
  void refresh();

 private:
  std::function<int(int)> problems_;
};

}  // namespace wadui
