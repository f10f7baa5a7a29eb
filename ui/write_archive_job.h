// "Write translated archive...": the new archive planned, made, checked by a
// scan and written whole, beside the window, by the same steps as --apply.
#pragma once

#include <QStringList>
#include <memory>
#include <string>
#include <utility>

#include "background_job.h"
#include "translation_job.h"

namespace wadui {

class WriteArchiveJob : public BackgroundJob {
  Q_OBJECT

 public:
  // REQUIRES: `output` does not name the archive read.
  WriteArchiveJob(std::shared_ptr<const LoadedTranslation> translation, std::string output,
                  bool grow, QObject* parent = nullptr);
  // Cancels the write and waits for its thread; nothing is written.
  ~WriteArchiveJob() override = default;

  const std::string& output() const { return output_; }
  // After wait(): the bytes written, or why nothing was (each reason; none
  // when cancelled), and the check's warnings.
  int64_t bytes() const { return bytes_; }
  const QStringList& errors() const { return errors_; }
  const QStringList& warnings() const { return warnings_; }
  // The warnings, taken from the job (a million moved texts can give as many).
  QStringList takeWarnings() { return std::exchange(warnings_, {}); }
  bool cancelled() const { return cancelled_; }

 signals:
  // Thousandths of the work done: planned, then written.
  void progressed(int permille);

 private:
  void work() override;
  JobThread& thread() override { return thread_; }

  std::shared_ptr<const LoadedTranslation> translation_;
  std::string output_;
  bool grow_;
  int64_t bytes_ = 0;
  QStringList errors_, warnings_;
  bool cancelled_ = false;
  JobThread thread_;  // last: joined before the members above go
};

}  // namespace wadui
