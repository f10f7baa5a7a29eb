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
  {
    std::lock_guard lock(noticesMutex_);
    notices_.push_back(std::move(notice));
  }
  // One call per notice, queued to this object, named rather than bound so
  // that the call carries no data across threads: its destruction removes
  // the calls it has not delivered, and the queue goes with it.
  QMetaObject::invokeMethod(this, "deliverNotice", Qt::QueuedConnection);
}

void BackgroundJob::deliverNotice() {
  std::function<void()> notice;
  {
    std::lock_guard lock(noticesMutex_);
    if (notices_.empty()) return;
    notice = std::move(notices_.front());
    notices_.pop_front();
  }
  // Outside the lock: a notice may start or drop jobs, this one included.
  notice();
}

}  // namespace wadui
