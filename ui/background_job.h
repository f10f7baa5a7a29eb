// Work on a thread of its own, so that the window keeps answering while it
// runs: a scan, an export, a filter, a find. The window starts a job, may ask
// it to stop, and hears its notices on its own thread.
//
// A job's notices wait in a queue of the job's own, guarded by a std::mutex,
// and a call posted to the job (which lives on the window's thread) delivers
// them one per call, in the order they were made. The hand-over is our mutex,
// not Qt's event queue, so that ThreadSanitizer sees it. Dropping or replacing
// a job drops every notice it has not yet delivered, queue and posted calls
// alike, so a window never hears from a job it has let go.
#pragma once

#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace wadui {

// The thread that runs a job's work. Its destructor asks the work to stop and
// waits for it: a job declares it as its last member, so that the work never
// runs on members already destroyed.
class JobThread {
 public:
  JobThread() = default;
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;
  ~JobThread();

  void start(std::function<void()> work);
  void cancel() { cancel_.store(true); }
  void wait();
  // For work that checks a flag itself (the scanner and the matcher do).
  const std::atomic<bool>& cancelFlag() const { return cancel_; }

 private:
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

class BackgroundJob : public QObject {
  Q_OBJECT

 public:
  // Runs work() on the job's thread, then notifies finished (once).
  void start();
  // Asks the work to stop; how soon it does is each job's to say.
  void cancel() { thread().cancel(); }
  // Waits for the thread to end. After it, what the job says of its outcome
  // is final, whatever notices are still queued.
  void wait() { thread().wait(); }

 signals:
  void finished();

 protected:
  explicit BackgroundJob(QObject* parent) : QObject(parent) {}

  // From the job's thread: runs `notice` on the window's thread, unless the
  // job is gone by then.
  void notify(std::function<void()> notice);
  bool cancelRequested() { return cancelFlag().load(std::memory_order_relaxed); }
  const std::atomic<bool>& cancelFlag() { return thread().cancelFlag(); }

 private slots:
  // On the window's thread: runs the oldest notice not yet delivered.
  void deliverNotice();

 private:
  virtual void work() = 0;
  // The job's last member.
  virtual JobThread& thread() = 0;

  std::mutex noticesMutex_;
  std::deque<std::function<void()>> notices_;
};

}  // namespace wadui
