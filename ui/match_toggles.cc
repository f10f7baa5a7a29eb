/*
 * Builds checkable tool buttons through one shared helper, so the two kinds differ only in their
 * caption and in the tip, a sentence into which the subject is put.
 */
#include "match_toggles.h"

#include <QToolButton>

namespace wadui {
namespace {

QToolButton* makeToggle(QWidget* parent, const QString& objectName, const QString& text,
                        const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  button->setText(text);
  button->setCheckable(true);
  button->setToolTip(tip);
  // The captions are mere symbols to a screen reader, so the tip doubles as the spoken name.
  button->setAccessibleName(tip);
  return button;
}

}  // namespace

QToolButton* makeRegexToggle(QWidget* parent, const QString& objectName, const QString& subject) {
  return makeToggle(parent, objectName, QStringLiteral(".*"),
                    QStringLiteral("The %1 is a regular expression").arg(subject));
}

QToolButton* makeCaseToggle(QWidget* parent, const QString& objectName, const QString& subject) {
  return makeToggle(parent, objectName, QStringLiteral("Aa"),
                    QStringLiteral("The %1 matches in exactly its letter case").arg(subject));
}

}  // namespace wadui
