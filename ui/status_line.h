// The line along the window's bottom edge: one message at a time (the latest
// event, or what the texts shown are), cut at the right with the whole message
// in its tooltip; while a scan or an export runs, a progress bar with its
// percentage and "Stop" in its place.
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace wadui {

class StatusLine : public QWidget {
  Q_OBJECT

 public:
  explicit StatusLine(QWidget* parent = nullptr);

  QLabel* l_status;
  QProgressBar* p_progress;  // thousandths done
  QPushButton* b_stop;

  // Replaces the message shown.
  void setMessage(const QString& message);
  const QString& message() const { return message_; }
  // Shows the progress bar and "Stop" in place of the message, or the message.
  void showProgress(bool show);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeControls();
  QString message_;
};

}  // namespace wadui
