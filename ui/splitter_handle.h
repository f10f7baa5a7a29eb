// The handle between the entry and subfile lists and the text list: dragging
// it (or Left and Right while it has the focus) makes the left lists wider or
// narrower.
#pragma once

#include <QWidget>

namespace wadui {

class SplitterHandle : public QWidget {
  Q_OBJECT

 public:
  explicit SplitterHandle(QWidget* parent = nullptr);

 signals:
  // The handle was moved by `dx` pixels since the last notice.
  void moved(int dx);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool dragging_ = false;
  int lastX_ = 0;  // in the parent's coordinates
};

}  // namespace wadui
