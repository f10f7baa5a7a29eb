/*
 * Turns mouse drags and the arrow keys into moved() signals carrying a signed pixel step. The
 * handle does not move itself: whoever receives the signal changes the layout.
 */
#include "splitter_handle.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace wadui {
namespace {
constexpr int kKeyStep = 10;
}

SplitterHandle::SplitterHandle(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("splitter"));
  setCursor(Qt::SplitHCursor);
  setFocusPolicy(Qt::ClickFocus);
  setToolTip(QStringLiteral("Drag to widen the entry and subfile lists"));
  setAccessibleName(QStringLiteral("Width of the entry and subfile lists"));
}

void SplitterHandle::mousePressEvent(QMouseEvent* event) {
  dragging_ = event->button() == Qt::LeftButton;
  lastX_ = mapToParent(event->position().toPoint()).x();
}

void SplitterHandle::mouseReleaseEvent(QMouseEvent* event) {
  // Takes in the last stretch up to the release point, so this must come before dragging_ is
  // cleared.
  mouseMoveEvent(event);
  dragging_ = false;
}

void SplitterHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  // Measured in the parent: the handle itself moves as the lists widen.
  const int x = mapToParent(event->position().toPoint()).x();
  if (x == lastX_) return;
  const int dx = x - lastX_;
  // Stored before the signal, so steps add up: from 100 to 107 and back to 105 emits 7, then -2.
  lastX_ = x;
  emit moved(dx);
}

void SplitterHandle::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Left)
    emit moved(-kKeyStep);
  else if (event->key() == Qt::Key_Right)
    emit moved(kKeyStep);
  else
    QWidget::keyPressEvent(event);
}

void SplitterHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  // Replaces the state flags that initFrom() set; the horizontal flag tells the style how the
  // splitter lies.
  option.state = QStyle::State_Horizontal;
  style()->drawControl(QStyle::CE_Splitter, &option, &painter, this);
}

}  // namespace wadui
