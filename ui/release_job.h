// Lets go of something large the window no longer shows, on a thread of its
// own: the last reference to a translation of a million texts takes the
// better part of a second to free (bench/gui/translation_bench).
#pragma once

#include <memory>

#include "background_job.h"

namespace wadui {

class ReleaseJob : public BackgroundJob {
  Q_OBJECT

 public:
  // Once started, whatever `held` points to is freed beside the window when
  // this was its last reference.
  explicit ReleaseJob(std::shared_ptr<const void> held, QObject* parent = nullptr);
  // Waits for the release to end.
  ~ReleaseJob() override = default;

 private:
  void work() override { held_.reset(); }
  JobThread& thread() override { return thread_; }

  std::shared_ptr<const void> held_;
  JobThread thread_;  // last: joined before the member above goes
};

}  // namespace wadui
