#include "background_job.h"

#include <cassert>

namespace wadui {

void BackgroundJob::start() {
  thread_ = std::thread([this] {
    work();
    emit finished();
  });
}

void BackgroundJob::wait() {
  if (thread_.joinable()) thread_.join();
}

BackgroundJob::~BackgroundJob() { assert(!thread_.joinable()); }

}  // namespace wadui
