#include "background_job.h"

#include <QMetaObject>

namespace wadui {

JobThread::~JobThread() {
  cancel();
  wait();
}

void JobThread::start(std::function<void()> work) { thread_ = std::thread(std::move(work)); }

void JobThread::wait() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundJob::start() {
  thread().start([this] {
    work();
    notify([this] { emit finished(); });
  });
}

void BackgroundJob::notify(std::function<void()> notice) {
  // Queued to this object: its destruction removes what it has not delivered.
  QMetaObject::invokeMethod(this, std::move(notice), Qt::QueuedConnection);
}

}  // namespace wadui
