/*
 * Shows a translation beside each text and adds problem counts to list rows, through proxy models
 * that leave their source models unchanged. TranslationRowsModel turns a row into a text number,
 * looks that number up in one subfile's states and answers two extra roles.
 * TranslationDelegate::paint asks for those roles through the index and draws the right part of
 * the row from them; without a state the row is drawn plain. ProblemCountModel works apart from
 * these: it gets its counts from a callback and stores none, so refresh() has to announce a
 * change.
 */
#include "translation_model.h"

#include <QPainter>

#include "text_notes.h"

namespace wadui {

namespace patch = wad::patch;
using patch::TextState;

// Several states share a colour (kGrown and kFuzzy the orange, the last four the red), so each
// symbol has to stay distinct. There is no default case: a value outside the enum, possible since
// paint() casts from an int, gets "?" and an invalid colour.
StateMark stateMark(TextState state) {
  switch (state) {
    case TextState::kUntranslated:
      return {QChar(u'\u00B7'), QColor(0x9E, 0x9E, 0x9E)};
    case TextState::kInPlace:
      return {QChar(u'\u2713'), QColor(0x2E, 0x7D, 0x32)};
    case TextState::kMoved:
      return {QChar(u'\u2192'), QColor(0x15, 0x65, 0xC0)};
    case TextState::kGrown:
      return {QChar(u'+'), QColor(0xEF, 0x6C, 0x00)};
    case TextState::kFuzzy:
      return {QChar(u'~'), QColor(0xEF, 0x6C, 0x00)};
    case TextState::kNotEncodable:
      return {QChar(u'\u2717'), QColor(0xC6, 0x28, 0x28)};
    case TextState::kStale:
      return {QChar(u'!'), QColor(0xC6, 0x28, 0x28)};
    case TextState::kConflict:
      return {QChar(u'\u2260'), QColor(0xC6, 0x28, 0x28)};
    case TextState::kRefused:
      return {QChar(u'\u2298'), QColor(0xC6, 0x28, 0x28)};
  }
  return {QChar(u'?'), QColor()};
}

QString stateToolTip(const LoadedTranslation& translation, const patch::SubfileStates& states,
                     const wad::TextTable& table, int text) {
  // `text` must be a valid index into the states; data() checks that before it calls here.
  const TextState state = states.states[size_t(text)];
  const QString name = QString::fromLatin1(patch::stateName(state));
  const auto note = states.notes.find(uint32_t(text));
  const QString reason =
      note == states.notes.end() ? QString() : QString::fromStdString(note->second.reason);
  const size_t length = table.record(size_t(text)).textLength;
  switch (state) {
    case TextState::kUntranslated:
      return QStringLiteral("untranslated: the archive's %1 bytes stay").arg(length);
    case TextState::kInPlace:
    case TextState::kMoved:
    case TextState::kGrown: {
      // `planned` maps a text's number to its place in the plan's texts; it and the plan are read
      // for these three states alone.
      const patch::PlannedText& p = translation.states.plan->texts[states.planned[size_t(text)]];
      const QString what = state == TextState::kInPlace ? QStringLiteral("fits in place")
                           : state == TextState::kMoved
                               ? QStringLiteral("moves to free room in its subfile")
                               : QStringLiteral("needs the subfile to grow");
      // The 1 added is the terminating 0: a translation of 5 bytes with room for 8 reads "6 bytes
      // with its 0, room 8 bytes".
      return QStringLiteral("%1: %2 bytes with its 0, room %3 bytes: %4")
          .arg(name)
          .arg(p.bytes.size() + 1)
          .arg(p.room)
          .arg(what);
    }
    case TextState::kFuzzy:
      return QStringLiteral("fuzzy: skipped, as --apply skips it without --use-fuzzy");
    case TextState::kNotEncodable:
      return QStringLiteral("cannot be encoded: ") + reason;
    case TextState::kStale:
      return QStringLiteral("stale: the archive's text is no longer the file's: ") + reason;
    case TextState::kConflict:
      return QStringLiteral("conflicts with a text sharing its second pointer: ") + reason;
    case TextState::kRefused: {
      // These errors belong to the whole plan, not to one text, so each refused text shows the
      // same first one.
      const auto& errors = translation.states.planErrors;
      return QStringLiteral("refused by the plan: ") +
             (errors.empty() ? QString() : QString::fromStdString(errors.front()));
    }
  }
  return name;
}

TranslationRowsModel::TranslationRowsModel(TextListModel* texts, QObject* parent)
    : QIdentityProxyModel(parent), texts_(texts) {
  setSourceModel(texts);
}

void TranslationRowsModel::setStates(std::shared_ptr<const LoadedTranslation> translation,
                                     const patch::SubfileStates* states) {
  // `states` points into the translation, so the shared pointer kept here is what keeps it alive.
  // Null states drop the translation too, giving up this model's share of it.
  translation_ = states ? std::move(translation) : nullptr;
  states_ = states;
  // With no rows the last index would be row -1, which is invalid, so nothing is emitted.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

QVariant TranslationRowsModel::data(const QModelIndex& index, int role) const {
  const QVariant base = QIdentityProxyModel::data(index, role);
  if (!states_ || !index.isValid()) return base;
  // A row is not a text number once the list is filtered, while the states are indexed by text
  // number.
  const int text = texts_->textAt(index.row());
  // The states are of the scan the translation was read with: a table of
  // another size is another subfile's.
  if (text < 0 || size_t(text) >= states_->states.size() ||
      states_->states.size() != size_t(texts_->totalCount()))
    return base;
  const TextState state = states_->states[size_t(text)];
  const uint32_t message = states_->messages[size_t(text)];
  const auto translationText = [&] {
    if (message == patch::kNone) return QString();
    const QString whole = QString::fromUtf8(translation_->file.messages[message].translation);
    const auto note = states_->notes.find(uint32_t(text));
    if (note == states_->notes.end() || note->second.badCharacters.empty()) return whole;
    // Marks each character the code page cannot spell (places count characters).
    QString marked;
    // Converted to UCS-4 so that a character outside the BMP, two QChars in the string, counts as
    // one place.
    const QList<uint> characters = whole.toUcs4();
    size_t bad = 0;
    for (qsizetype k = 0; k < characters.size(); ++k) {
      // `bad` moves on only after a match, so the places must be in ascending order. With places
      // {1}, "abc" becomes "a", kBadOpen, "b", kBadClose, "c".
      const bool isBad =
          bad < note->second.badCharacters.size() && note->second.badCharacters[bad] == uint32_t(k);
      if (isBad) marked += kBadOpen;
      const char32_t c = char32_t(characters[k]);
      marked += QString::fromUcs4(&c, 1);
      if (isBad) {
        marked += kBadClose;
        ++bad;
      }
    }
    return marked;
  };
  switch (role) {
    case kStateRole:
      return int(state);
    case kTranslationRole:
      return translationText();
    case Qt::ToolTipRole:
      return stateToolTip(*translation_, *states_, *texts_->table(), text) + QLatin1Char('\n') +
             base.toString();
    case Qt::AccessibleTextRole:
      return QStringLiteral("%1; translation: %2; %3")
          .arg(QIdentityProxyModel::data(index, Qt::DisplayRole).toString(), translationText(),
               stateToolTip(*translation_, *states_, *texts_->table(), text));
    default:
      return base;
  }
}

QRect TranslationDelegate::textRect(const QRect& row, bool translated) {
  if (!translated) return row;
  QRect left = row;
  // Integer arithmetic: a row 400 wide gives the text 220 and leaves 180 for the mark and the
  // translation.
  left.setWidth(row.width() * 11 / 20);
  return left;
}

void TranslationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const QVariant state = index.data(TranslationRowsModel::kStateRole);
  if (!state.isValid()) return RowDelegate::paint(painter, option, index);
  QStyleOptionViewItem left = option;
  left.rect = textRect(option.rect, true);
  RowDelegate::paint(painter, left, index);
  // The right part: the mark (a symbol on its colour), then the translation.
  QRect right = option.rect;
  // QRect::right() is the last pixel inside, so 1 more starts the right part with neither gap nor
  // overlap; setLeft keeps the right edge where it is.
  right.setLeft(left.rect.right() + 1);
  if (option.state & QStyle::State_Selected) painter->fillRect(right, option.palette.highlight());
  const StateMark mark = stateMark(TextState(state.toInt()));
  // Leaves one pixel above and below: a row 20 high gets a mark 18 square.
  const int side = option.rect.height() - 2;
  const QRect markRect(right.left() + 2, right.top() + 1, side, side);
  painter->save();
  painter->fillRect(markRect, mark.colour);
  painter->setPen(Qt::white);
  painter->drawText(markRect, Qt::AlignCenter, QString(mark.symbol));
  painter->setPen(option.palette.color(
      option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
  QRect textArea = right;
  textArea.setLeft(markRect.right() + 5);
  QString translation = index.data(TranslationRowsModel::kTranslationRole).toString();
  // Control characters such as line breaks are replaced one for one in this copy, which keeps the
  // drawn text on a single line.
  for (QChar& c : translation)
    if (c.category() == QChar::Other_Control) c = kHiddenMark;
  painter->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(translation, Qt::ElideRight, textArea.width()));
  painter->restore();
}

ProblemCountModel::ProblemCountModel(QAbstractItemModel* rows, std::function<int(int)> problems,
                                     QObject* parent)
    : QIdentityProxyModel(parent), problems_(std::move(problems)) {
  setSourceModel(rows);
}

QVariant ProblemCountModel::data(const QModelIndex& index, int role) const {
  const QVariant base = QIdentityProxyModel::data(index, role);
  if (!index.isValid() ||
      (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole))
    return base;
  // An identity proxy keeps the row numbers, so this row is also the source list's row.
  const int problems = problems_(index.row());
  if (problems == 0) return base;
  const QString count = QStringLiteral("%1 %2").arg(problems).arg(
      problems == 1 ? QStringLiteral("problem") : QStringLiteral("problems"));
  if (role == Qt::DisplayRole) return base.toString() + QStringLiteral("  \u26A0%1").arg(problems);
  // The accessible text starts from the base class's display text, not this model's, which would
  // already carry the count. With an empty tooltip the count stands alone, without a leading line
  // break.
  const QString text =
      role == Qt::ToolTipRole ? base.toString() : QIdentityProxyModel::data(index).toString();
  return text.isEmpty() ? count : text + QLatin1Char('\n') + count;
}

void ProblemCountModel::refresh() {
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

}  // namespace wadui
