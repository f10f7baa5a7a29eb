// The two toggles beside a query box, the filter's and the find window's
// alike: ".*" makes the query a regular expression, "Aa" matches it in exactly
// its letter case.
#pragma once

#include <QString>

class QToolButton;
class QWidget;

namespace wadui {

// `subject` names what is typed: "filter", "query".
QToolButton* makeRegexToggle(QWidget* parent, const QString& objectName, const QString& subject);
QToolButton* makeCaseToggle(QWidget* parent, const QString& objectName, const QString& subject);

}  // namespace wadui
