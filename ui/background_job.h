// Work on a thread of its own, so that the window keeps answering while it
// runs: a scan, an export, a find. The window starts a job, may ask it to stop,
// and hears `finished` (queued to its own thread) once the work has ended.
#pragma once

#include <QObject>
#include <atomic>
#include <thread>

namespace wadui {

class BackgroundJob : public QObject {
  Q_OBJECT

 public:
  // Runs work() on a thread of its own, then sends finished (once; connect the
  // signals first).
  void start();
  // Asks the work to stop; how soon it does is each job's to say.
  void cancel() { cancel_.store(true); }
  // Waits for the thread to end. After it, what the job says of its outcome is
  // final, whatever signals are still queued.
  void wait();

 signals:
  void finished();

 protected:
  explicit BackgroundJob(QObject* parent) : QObject(parent) {}
  // REQUIRES: stop() has run (each job's own destructor calls it first, so
  // that work() never runs on a job half destroyed).
  ~BackgroundJob() override;

  void stop() {
    cancel();
    wait();
  }
  bool cancelRequested() const { return cancel_.load(std::memory_order_relaxed); }
  // For work that checks a flag itself (the scanner does).
  const std::atomic<bool>& cancelFlag() const { return cancel_; }

  virtual void work() = 0;

 private:
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

}  // namespace wadui
