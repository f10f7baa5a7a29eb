/*
 * Stores the reference by move, so work() can drop the last one.
 */
#include "release_job.h"

namespace wadui {

ReleaseJob::ReleaseJob(std::shared_ptr<const void> held, QObject* parent)
    : BackgroundJob(parent), held_(std::move(held)) {}

}  // namespace wadui
