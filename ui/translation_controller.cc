/*
 * Keeps one translation open beside an archive. open() starts a read job, and finishRead() swaps
 * its result into loaded_, from which the rows, the state filter, the problem counts and the
 * summary are drawn. writeArchive() asks for a target and a confirmation, then starts a job that
 * finishWrite() reports on. Whether job_, writeJob_ and loaded_ are null is the state that the
 * guards and updateControls() test, so updateControls() has to run after they change. Jobs that
 * are replaced, and those that free old data, stay in ending_ until they finish.
 */
#include "translation_controller.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "apply_steps.h"
#include "listed_reasons.h"

namespace wadui {

namespace patch = wad::patch;
using patch::TextState;

namespace {

// Negative, so that these two choices cannot collide with the state numbers from 0 up that the
// same box holds as item data.
constexpr int kAllStates = -1;
constexpr int kProblems = -2;

const QString kCaption = QStringLiteral("Translation");

// Paths go to the jobs as bytes in the file system's encoding; finishWrite() turns them back with
// decodeName().
std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString plural(size_t n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

}  // namespace

TranslationController::TranslationController(Dialogs* dialogs, QWidget* window,
                                             TextListModel* texts)
    : QObject(window),
      dialogs_(dialogs),
      window_(window),
      texts_(texts),
      rows_(new TranslationRowsModel(texts, this)),
      watcher_(new QFileSystemWatcher(this)),
      changeDelay_(new QTimer(this)) {
  b_translation = new QPushButton(QStringLiteral("Translation..."), window);
  b_translation->setObjectName(QStringLiteral("b_translation"));
  b_translation->setToolTip(
      QStringLiteral("Show a PO or CSV translation beside the texts (or drop one on the window)"));
  menu_ = new QMenu(b_translation);
  menu_->setObjectName(QStringLiteral("m_translation"));
  connect(menu_->addAction(QStringLiteral("Open a PO or CSV file...")), &QAction::triggered, this,
          [this] {
            // The dialog starts in the folder of the translation last asked for. The choice is
            // only announced, because open() also needs an archive and a code page, which the
            // receiver has to supply.
            const std::optional<QString> path = dialogs_->chooseFile(
                window_, request_.path.isEmpty() ? QString() : QFileInfo(request_.path).path(),
                QString(),
                {QStringLiteral("Translations (*.po *.csv)"), QStringLiteral("All files (*)")});
            if (path) emit fileChosen(*path);
          });
  connect(menu_->addAction(QStringLiteral("Close the translation")), &QAction::triggered, this,
          &TranslationController::close);
  b_translation->setMenu(menu_);

  cb_state = new QComboBox(window);
  cb_state->setObjectName(QStringLiteral("cb_state"));
  cb_state->setToolTip(QStringLiteral("Show only the texts in this state of the translation"));
  cb_state->setAccessibleName(QStringLiteral("Translation state filter"));
  cb_state->addItem(QStringLiteral("all"), kAllStates);
  cb_state->addItem(QStringLiteral("problems"), kProblems);
  for (int s = 0; s < patch::kTextStateCount; ++s)
    cb_state->addItem(QString::fromLatin1(patch::stateName(TextState(s))), s);
  connect(cb_state, &QComboBox::currentIndexChanged, this, [this] { emit stateFilterChanged(); });

  b_write = new QPushButton(QStringLiteral("Write translated archive..."), window);
  b_write->setObjectName(QStringLiteral("b_write"));
  b_write->setToolTip(
      QStringLiteral("Write a new archive with the translation, checked as --apply checks it"));
  connect(b_write, &QPushButton::clicked, this, &TranslationController::writeArchive);

  // An editor saves by writing a new file over the old: wait for it to settle.
  changeDelay_->setSingleShot(true);
  changeDelay_->setInterval(300);
  // Starting a running timer restarts it, so a burst of changes at 0, 100 and 250 ms leads to one
  // timeout, at 550 ms.
  connect(watcher_, &QFileSystemWatcher::fileChanged, changeDelay_, qOverload<>(&QTimer::start));
  connect(changeDelay_, &QTimer::timeout, this, &TranslationController::fileChanged);
  updateControls();
}

TranslationController::~TranslationController() = default;

void TranslationController::placeControls(const QRect& row) {
  constexpr int kGap = 6;
  // For a row 320 wide and a write button that wants 180: third is 102, write is capped at half
  // the row, 160, and states gets the remaining 46. With the two gaps of 6 that adds up to 320
  // again.
  const int third = (row.width() - 2 * kGap) / 3;
  // "Write translated archive..." whole, when a third is too narrow for it:
  // the state chooser gives up the room.
  const int write = std::max(third, std::min(b_write->sizeHint().width(), row.width() / 2));
  const int states = row.width() - 2 * kGap - third - write;
  b_translation->setGeometry(row.left(), row.top(), third, row.height());
  cb_state->setGeometry(row.left() + third + kGap, row.top(), states, row.height());
  b_write->setGeometry(row.right() + 1 - write, row.top(), write, row.height());
}

void TranslationController::open(const QString& path, const QString& archive,
                                 const wad::text::CodePage& page) {
  letGo(std::move(job_));  // a read still running gives way
  // The arguments may refer into request_ itself, as they do from fileChanged(). The temporary is
  // complete before it is assigned, so they still hold the same values afterwards.
  request_ = {path, archive, page};
  job_ = std::make_unique<TranslationJob>(localPath(path), localPath(archive), page);
  // Connected before the start, so that the end of a very short read is not missed. Until then
  // loaded_ keeps the earlier translation, which stays in view.
  connect(job_.get(), &TranslationJob::finished, this, &TranslationController::finishRead);
  job_->start();
  emit note(QStringLiteral("reading %1...").arg(QFileInfo(path).fileName()));
  updateControls();
}

void TranslationController::finishRead() {
  // Moving the job to a local empties job_, so updateControls() no longer sees a read under way,
  // and the job goes when this function returns.
  std::unique_ptr<TranslationJob> job = std::move(job_);
  job->wait();
  // A failed read leaves the earlier translation in place, so its summary replaces the
  // "reading..." note, or an empty note when there is none.
  if (!job->result()) {
    dialogs_->showError(window_, kCaption, QString::fromStdString(job->error()), {});
    emit note(loaded_ ? summary() : QString());
    updateControls();
    emit readEnded();
    return;
  }
  // Held until showSubfile() has given the rows their new states: those they show now point into
  // the old translation.
  std::shared_ptr<const LoadedTranslation> old = std::move(loaded_);
  loaded_ = job->result();
  entryProblems_.clear();
  // Adds up the subfiles of an entry: 2 and 3 problems in two subfiles of entry 7 make 5 for the
  // entry.
  for (const patch::SubfileStates& s : loaded_->states.subfiles)
    entryProblems_[s.entry] += int(s.problems);
  watch(request_.path);
  showSubfile(entry_, subfile_);
  release(std::move(old));  // the rows hold the new one now
  emit countsChanged();
  emit stateFilterChanged();
  emit note(summary());
  updateControls();
  emit readEnded();
}

void TranslationController::release(std::shared_ptr<const void> unused) {
  // Nothing was open before a first read, and then no thread is started.
  if (!unused) return;
  auto job = std::make_unique<ReleaseJob>(std::move(unused));
  job->start();
  keepUntilEnded(std::move(job));
}

void TranslationController::letGo(std::unique_ptr<BackgroundJob> job) {
  if (!job) return;
  // Must come before the cancel: finishRead() takes whatever is in job_, so a late signal from an
  // abandoned read would make it take the new job, or none.
  job->disconnect(this);
  job->cancel();
  keepUntilEnded(std::move(job));
}

void TranslationController::keepUntilEnded(std::unique_ptr<BackgroundJob> job) {
  // Its notices reach the window only through its own queue, after this.
  BackgroundJob* kept = job.get();
  connect(kept, &BackgroundJob::finished, this, [this, kept] {
    // Found by address, since other jobs may have ended and left the list meanwhile. Erasing the
    // pointer also destroys the job.
    std::erase_if(ending_, [&](const auto& j) { return j.get() == kept; });
  });
  ending_.push_back(std::move(job));
}

void TranslationController::close() {
  letGo(std::move(job_));
  letGo(std::move(writeJob_));
  // Read before the move below, which leaves loaded_ null. The signals are sent only when a
  // translation was really open.
  const bool wasOpen = loaded_ != nullptr;
  std::shared_ptr<const LoadedTranslation> old = std::move(loaded_);
  entryProblems_.clear();
  // Qt prints a warning when it is asked to remove an empty list of paths.
  if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
  // The rows let go first; otherwise the release job would not have the last reference and the
  // freeing would fall to the window's thread.
  rows_->setStates(nullptr, nullptr);
  release(std::move(old));
  if (wasOpen) {
    emit countsChanged();
    emit stateFilterChanged();
    emit note({});
  }
  updateControls();
}

void TranslationController::showSubfile(int entry, int subfile) {
  // Remembered even with no translation open, so that finishRead() can fill in the subfile on view
  // once one is loaded.
  entry_ = entry;
  subfile_ = subfile;
  const patch::SubfileStates* states = loaded_ ? loaded_->states.find(entry, subfile) : nullptr;
  // The states are of the archive as the translation was read: another table
  // there (the archive changed since) has none.
  if (states && states->states.size() != size_t(texts_->totalCount())) states = nullptr;
  // states points into loaded_, so the shared pointer goes along to keep it alive for as long as
  // the rows use it.
  rows_->setStates(loaded_, states);
}

bool TranslationController::filtersStates() const {
  return loaded_ && cb_state->currentData().toInt() != kAllStates;
}

std::shared_ptr<const RowNumbers> TranslationController::shownStates() const {
  // Null means that no filter applies, while an empty list means that the filter matches no row.
  // Callers must keep the two apart.
  if (!filtersStates()) return nullptr;
  const int chosen = cb_state->currentData().toInt();
  auto rows = std::make_shared<RowNumbers>();
  const patch::SubfileStates* states = loaded_->states.find(entry_, subfile_);
  if (!states || states->states.size() != size_t(texts_->totalCount())) return rows;
  // Collects row numbers from 0 in ascending order: with states fuzzy, in place, fuzzy and "fuzzy"
  // chosen, the result is 0 and 2. "problems" matches every state that isProblem() accepts.
  for (size_t i = 0; i < states->states.size(); ++i) {
    const TextState s = states->states[i];
    if (chosen == kProblems ? patch::isProblem(s) : int(s) == chosen) rows->push_back(uint32_t(i));
  }
  return rows;
}

int TranslationController::problems(int entry) const {
  // Looks up the sum made in finishRead() instead of walking the subfiles again; an entry without
  // one counts as 0.
  const auto at = entryProblems_.find(entry);
  return at == entryProblems_.end() ? 0 : at->second;
}

int TranslationController::problems(int entry, int subfile) const {
  const patch::SubfileStates* s = loaded_ ? loaded_->states.find(entry, subfile) : nullptr;
  return s ? int(s->problems) : 0;
}

QString TranslationController::summary() const {
  // Needs an open translation, as loaded_ is used without a test; finishRead() calls this only
  // when it has one.
  const patch::TranslationStates& s = loaded_->states;
  const auto count = [&](TextState state) { return s.counts[size_t(state)]; };
  // The translated count is a sum of three states: 5 in place, 2 moved and 1 grown read "8
  // translated".
  QString line =
      QStringLiteral(
          "%1: %2 translated (%3 in place, %4 moved, %5 grown), %6 untranslated, %7 fuzzy, %8")
          .arg(QFileInfo(QString::fromStdString(loaded_->path)).fileName())
          .arg(count(TextState::kInPlace) + count(TextState::kMoved) + count(TextState::kGrown))
          .arg(count(TextState::kInPlace))
          .arg(count(TextState::kMoved))
          .arg(count(TextState::kGrown))
          .arg(count(TextState::kUntranslated))
          .arg(count(TextState::kFuzzy))
          .arg(plural(s.problems, "problem", "problems"));
  // Kinds that have no texts are left out, and when none is left the parentheses go too.
  QStringList kinds;
  for (TextState p :
       {TextState::kNotEncodable, TextState::kStale, TextState::kConflict, TextState::kRefused})
    if (count(p) > 0) kinds << QStringLiteral("%1 %2").arg(count(p)).arg(patch::stateName(p));
  if (!s.unresolved.empty())
    kinds << QStringLiteral("%1 not in this archive").arg(s.unresolved.size());
  if (!kinds.isEmpty()) line += QStringLiteral(" (") + kinds.join(QStringLiteral(", ")) + ')';
  if (s.otherArchives > 0) line += QStringLiteral(", %1 of other archives").arg(s.otherArchives);
  return line;
}

void TranslationController::updateControls() {
  const bool busy = job_ || writeJob_;
  // Action 1 is "Close the translation", by the order in which the constructor adds them. An
  // action put before it would shift the index.
  menu_->actions().at(1)->setEnabled(loaded_ != nullptr);
  cb_state->setEnabled(loaded_ != nullptr);
  // Off during a read as well, because its end may replace the translation that would be written.
  b_write->setEnabled(loaded_ != nullptr && !busy);
}

void TranslationController::watch(const QString& path) {
  // One file is watched at a time, so the earlier path goes before the new one is added.
  if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
  if (QFileInfo::exists(path)) watcher_->addPath(path);
}

void TranslationController::fileChanged() {
  // asking_ stops a second timeout from putting another question on top of one still open.
  if (!loaded_ || asking_ || job_) return;
  const QString path = request_.path;
  // A file saved by renaming a new one over it is watched again.
  watch(path);
  asking_ = true;
  const bool again = dialogs_->ask(
      window_, kCaption,
      QStringLiteral("%1 has changed on disk. Read it again?").arg(QFileInfo(path).fileName()));
  asking_ = false;
  // The translation may have been closed while the question was up, hence the second test of
  // loaded_. The page is set by then, since open() fills it in before anything can be loaded.
  if (again && loaded_) open(path, request_.archive, *request_.page);
}

void TranslationController::writeArchive() {
  // The button is disabled in these states, but the method can also be called directly.
  if (!loaded_ || writeJob_ || job_) return;
  const QFileInfo archive(request_.archive);
  // Proposes a name beside the archive made of both base names: "game.wad" with "de.po" gives
  // "game-de.wad".
  const QString start =
      archive.dir().filePath(archive.completeBaseName() + '-' +
                             QFileInfo(request_.path).completeBaseName() + QStringLiteral(".wad"));
  const std::optional<SaveChoice> choice = dialogs_->chooseSaveFile(
      window_, start, {QStringLiteral("WAD archives (*.wad)"), QStringLiteral("All files (*)")});
  if (!choice || choice->path.isEmpty()) return;
  if (patch::sameFile(localPath(choice->path), localPath(request_.archive))) {
    dialogs_->showError(window_, kCaption,
                        QStringLiteral("%1 is the archive shown, which is never changed: "
                                       "choose another file")
                            .arg(choice->path),
                        {});
    return;
  }
  const patch::TranslationStates& s = loaded_->states;
  const auto count = [&](TextState state) { return s.counts[size_t(state)]; };
  int64_t growth = 0;
  // Without a plan there are no growth figures, and the total stays 0.
  if (s.plan)
    for (const patch::SubfileGrowth& g : s.plan->growth) growth += g.bytes;
  QString totals = QStringLiteral(
                       "%1: %2 in place, %3 moved, %4 grown (subfiles grow by %5 bytes)\n"
                       "skipped: %6 fuzzy, %7 untranslated, %8 of other archives")
                       .arg(plural(count(TextState::kInPlace) + count(TextState::kMoved) +
                                       count(TextState::kGrown),
                                   "text", "texts"))
                       .arg(count(TextState::kInPlace))
                       .arg(count(TextState::kMoved))
                       .arg(count(TextState::kGrown))
                       .arg(growth)
                       .arg(count(TextState::kFuzzy))
                       .arg(count(TextState::kUntranslated))
                       .arg(s.otherArchives);
  if (count(TextState::kGrown) > 0)
    totals += QStringLiteral("\n%1 need their subfile to grow: without it the write is refused")
                  .arg(count(TextState::kGrown));
  if (s.problems > 0)
    totals += QStringLiteral("\n%1: the write is refused while they remain")
                  .arg(plural(s.problems, "problem", "problems"));
  // Three answers: no value cancels, while true or false tells the job whether subfiles may grow.
  // The last argument tells the dialog whether some text needs that.
  const std::optional<bool> grow =
      dialogs_->confirmWrite(window_, totals, count(TextState::kGrown) > 0);
  if (!grow) return;
  // The job shares loaded_, so its data outlives a close or a new read during the write.
  writeJob_ = std::make_unique<WriteArchiveJob>(loaded_, localPath(choice->path), *grow);
  connect(writeJob_.get(), &WriteArchiveJob::progressed, this,
          &TranslationController::writeProgressed);
  connect(writeJob_.get(), &WriteArchiveJob::finished, this, &TranslationController::finishWrite);
  writeJob_->start();
  emit writeStarted();
  emit note(QStringLiteral("writing %1...").arg(QFileInfo(choice->path).fileName()));
  updateControls();
}

void TranslationController::cancelWrite() {
  // This only asks the job to stop; finishWrite() clears writeJob_ once it has ended.
  if (writeJob_) writeJob_->cancel();
}

void TranslationController::finishWrite() {
  // Emptied before updateControls(), so that the write button is usable again by the time the
  // dialogs below appear.
  std::unique_ptr<WriteArchiveJob> job = std::move(writeJob_);
  job->wait();
  updateControls();
  const QString path = QFile::decodeName(job->output().c_str());
  const QString name = QFileInfo(path).fileName();
  // Tested before the errors, so a stopped write gives a note and no list of reasons.
  if (job->cancelled()) {
    emit note(QStringLiteral("Write stopped: %1 not written").arg(name));
  } else if (!job->errors().isEmpty()) {
    emit note(QStringLiteral("%1 not written").arg(name));
    dialogs_->showReasons(window_, kCaption, QStringLiteral("%1 was not written:").arg(path),
                          listedReasons(job->warnings(), job->errors()));
  } else {
    emit note(QStringLiteral("wrote %1, %2 bytes").arg(name).arg(job->bytes()));
    if (!job->warnings().isEmpty())
      dialogs_->showReasons(window_, kCaption,
                            QStringLiteral("%1 was written, with warnings:").arg(path),
                            listedReasons(job->warnings()));
    if (dialogs_->ask(window_, kCaption, QStringLiteral("%1 was written. Open it?").arg(name)))
      emit openArchive(path);
  }
  // Comes after the dialogs that read the warnings. They are moved out of the job, so that a long
  // list is freed on another thread.
  release(std::make_shared<const QStringList>(job->takeWarnings()));
  emit writeEnded();
}

}  // namespace wadui
