/*
 * Lays a message label and a progress bar with a stop button over the same strip and shows one or
 * the other. The full message is kept in message_, since the label holds only what fits and has to
 * be cut again after a resize.
 */
#include "status_line.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>

namespace wadui {
namespace {
constexpr int kStopWidth = 64;
constexpr int kGap = 6;
}  // namespace

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("statusLine"));
  l_status = new QLabel(this);
  l_status->setObjectName(QStringLiteral("l_status"));
  l_status->setAccessibleName(QStringLiteral("Status"));
  p_progress = new QProgressBar(this);
  p_progress->setObjectName(QStringLiteral("p_progress"));
  // Steps of a thousandth let the bar move more finely than its text: a value of 437 reads "43%".
  p_progress->setRange(0, 1000);
  p_progress->setTextVisible(true);
  p_progress->setFormat(QStringLiteral("%p%"));
  p_progress->setAlignment(Qt::AlignCenter);
  b_stop = new QPushButton(QStringLiteral("Stop"), this);
  b_stop->setObjectName(QStringLiteral("b_stop"));
  b_stop->setToolTip(QStringLiteral("Stop the scan (Esc)"));
  showProgress(false);
}

void StatusLine::setMessage(const QString& message) {
  message_ = message;
  l_status->setText(l_status->fontMetrics().elidedText(message, Qt::ElideRight, l_status->width()));
  l_status->setToolTip(message);
}

void StatusLine::showProgress(bool show) {
  p_progress->setVisible(show);
  b_stop->setVisible(show);
  l_status->setVisible(!show);
}

void StatusLine::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeControls();
}

void StatusLine::placeControls() {
  const QRect all = rect();
  l_status->setGeometry(all);
  // QRect::right() is the last pixel inside, hence the + 1. At a width of 400 the button starts at
  // 336 and the bar ends up 330 wide.
  b_stop->setGeometry(all.right() + 1 - kStopWidth, 0, kStopWidth, all.height());
  p_progress->setGeometry(0, 0, b_stop->x() - kGap, all.height());
  setMessage(message_);  // cut anew for the width
}

}  // namespace wadui
