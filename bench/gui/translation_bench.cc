// How the translation view keeps up with a translation of a million texts:
// the longest the window's thread is busy at a time while the file is read
// and every text's state worked out, the time until every row shows its
// state, and the time to switch the state filter (alone, and with a text
// filter, which runs on its own thread for so many texts). Then the write of
// the new archive beside the window.
// Usage: translation_bench [TEXTS]   (run with QT_QPA_PLATFORM=offscreen or a display)
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "apply_steps.h"
#include "archive_builder.h"
#include "main_form.h"
#include "text_states.h"

namespace {

// "\x01Text 0001234": ASCII, so that no word of a text passes as a pointer
// into a subfile of some megabytes.
std::string textNumber(int i) {
  char t[32];
  std::snprintf(t, sizeof t, "\x01Text %07d", i);
  return t;
}

// A translation of every text: six in ten shorter (in place), one untranslated,
// one longer (moved or grown), one stale and one that windows-1251 cannot spell.
std::string translationCsv(int texts, bool problems = true) {
  std::string csv = "context,source,target\n";
  char line[128];
  for (int i = 0; i < texts; ++i) {
    const int kind = problems ? i % 10 : i % 8;
    const char* source = "Text %07d";
    const char* target = kind < 6    ? "Tx %07d"
                         : kind == 6 ? ""
                         : kind == 7 ? "Translated text %07d"
                                     : "T\xE4\xB8\xAD %07d";
    if (kind == 8) source = "Old text %07d", target = "Tx %07d";
    std::string row = "1_1:" + std::to_string(i) + ",";
    std::snprintf(line, sizeof line, source, i);
    row += line;
    row += ",";
    std::snprintf(line, sizeof line, target, i);
    row += line;
    csv += row + "\n";
  }
  return csv;
}

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The longest time between two turns of a 5 ms timer (less the 5 ms), and
// the most processor time the window's thread took between two turns: on a
// loaded machine the first holds the time the thread waited for a processor.
struct Stall {
  double wall = 0, processor = 0;
};

// Runs `work` (which runs the event loop) while a 5 ms timer of the window's
// thread measures its stalls.
Stall longestStallDuring(const std::function<void()>& work) {
  QTimer tick;
  QElapsedTimer since;
  double cpuSince = threadCpuMs();
  Stall longest;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest.wall = std::max(longest.wall, double(since.nsecsElapsed()) / 1e6 - 5);
    const double cpu = threadCpuMs();
    longest.processor = std::max(longest.processor, cpu - cpuSince);
    cpuSince = cpu;
    since.restart();
  });
  since.start();
  tick.start(5);
  work();
  return longest;
}

// The window's thread's longest single event (a notice of a job, a paint, a
// timer): the time it was busy at once, apart from the machine's other work.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ > 0) {
      const bool done = QApplication::notify(receiver, event);
      --depth_;
      return done;
    }
    const QString what = QString::fromLatin1(receiver->metaObject()->className()) + ' ' +
                         receiver->objectName() + ' ' + QString::number(int(event->type()));
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadCpuMs();
    const bool done = QApplication::notify(receiver, event);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (ms > longestMs) {
      longestMs = ms;
      longestWhat = what;
    }
    const double cpuMs = threadCpuMs() - cpu;
    if (cpuMs > longestCpuMs) {
      longestCpuMs = cpuMs;
      longestCpuWhat = what;
    }
    --depth_;
    return done;
  }
  // The longest event's wall time and name; the most processor time of one,
  // and its name.
  double longestMs = 0, longestCpuMs = 0;
  QString longestWhat, longestCpuWhat;
  void restart() { longestMs = longestCpuMs = 0; }

 private:
  int depth_ = 0;
};

// The steps the translation job takes, on this thread: wall and processor time
// of each, so that a loaded machine's share of the processor shows.
void stepsOnThisThread(const QString& csv, const QString& archive) {
  QElapsedTimer wall;
  double cpu = 0;
  const auto start = [&] {
    wall.restart();
    cpu = threadCpuMs();
  };
  const auto stop = [&](const char* what) {
    std::printf("%-52s wall %8.0f ms  processor %8.0f ms\n", what,
                double(wall.nsecsElapsed()) / 1e6, threadCpuMs() - cpu);
  };
  std::string error;
  start();
  const auto file = wad::patch::readTranslationFile(csv.toStdString(), error);
  stop("  step: the CSV file read");
  const auto page = wad::text::codePageNamed("windows-1251", error);
  wad::patch::ScannedArchive scanned;
  start();
  wad::patch::scanArchiveFile(archive.toStdString(), nullptr, scanned, error);
  stop("  step: the archive read and scanned");
  start();
  {
    std::optional<wad::exporting::TranslationFile> again;
    wad::patch::ScannedArchive scannedAgain;
    std::string fileError, scanError;
    wad::patch::readTranslationBesideScan(csv.toStdString(), again, fileError,
                                          archive.toStdString(), nullptr, scannedAgain, scanError);
  }
  stop("  step: the two at once, as the job takes them");
  start();
  const wad::patch::TranslationStates states = wad::patch::translationStates(
      scanned.results, scanned.view(), *file, *page, {archive.toStdString(), false, false});
  stop("  step: every text's state (the plan included)");
  // The plan inside the step above, of the translations without a problem:
  // the rest of the step is the states' own work.
  wad::exporting::TranslationFile placed;
  placed.codePage = file->codePage;
  for (const wad::patch::SubfileStates& subfile : states.subfiles)
    for (size_t i = 0; i < subfile.states.size(); ++i)
      if (subfile.states[i] == wad::patch::TextState::kInPlace ||
          subfile.states[i] == wad::patch::TextState::kMoved ||
          subfile.states[i] == wad::patch::TextState::kGrown)
        placed.messages.push_back(file->messages[subfile.messages[i]]);
  start();
  const wad::patch::PlanOutcome placedPlan = wad::patch::makePlan(
      scanned.results, scanned.view(), placed, *page, {archive.toStdString(), false, true});
  stop("    of which the plan of the texts placed");
  start();
  const wad::patch::PlanOutcome plan = wad::patch::makePlan(
      scanned.results, scanned.view(), *file, *page, {archive.toStdString(), false, true});
  stop("  for comparison: makePlan of the whole file (refused)");
}

double timed(const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return double(timer.nsecsElapsed()) / 1e6;
}

void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-52s min %8.2f ms  median %8.2f ms  max %8.2f ms  (%zu runs)\n", what, ms.front(),
              ms[ms.size() / 2], ms.back(), ms.size());
}

// Answers the write's dialogs: the file, growth allowed, "Open it" declined.
class WriteDialogs : public wadui::PrintedDialogs {
 public:
  explicit WriteDialogs(QString file) : file_(std::move(file)) {}
  std::optional<wadui::SaveChoice> chooseSaveFile(QWidget*, const QString&,
                                                  const QStringList&) override {
    return wadui::SaveChoice{file_, 0};
  }
  std::optional<bool> confirmWrite(QWidget*, const QString&, bool) override { return true; }
  void showReasons(QWidget*, const QString&, const QString& text,
                   const QStringList& reasons) override {
    // The first reason only: a million moved texts give as many warnings.
    std::fprintf(stderr, "%s %lld reasons, the first: %s\n", qPrintable(text),
                 static_cast<long long>(reasons.size()), qPrintable(reasons.value(0).left(200)));
  }

 private:
  QString file_;
};

}  // namespace

int main(int argc, char** argv) {
  TimedApplication app(argc, argv);
  const int texts = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000000;
  constexpr int kRuns = 3;

  QTemporaryDir dir;
  const QString archive = dir.filePath(QStringLiteral("million.wad"));
  const QString csv = dir.filePath(QStringLiteral("million.csv"));
  const QString clean = dir.filePath(QStringLiteral("clean.csv"));
  {
    wad::build::SubfilePlan subfile;
    for (int i = 0; i < texts; ++i) subfile.texts.push_back(textNumber(i));
    if (!wad::build::buildArchive({{0, true, {subfile}}}).writeTo(archive.toStdString())) return 1;
    std::ofstream(csv.toStdString(), std::ios::binary) << translationCsv(texts);
    std::ofstream(clean.toStdString(), std::ios::binary) << translationCsv(texts, false);
  }

  WriteDialogs dialogs(dir.filePath(QStringLiteral("translated.wad")));
  TForm1 form(&dialogs);
  form.show();
  form.e_wad->setText(archive);
  form.b_scanClick();
  form.waitForScan();
  form.lb_wad->selectRowQuietly(0);
  form.lb_wadClick();
  QApplication::processEvents();
  std::printf("translation view, %zu texts in the subfile shown\n", form.currentTexts()->size());

  wadui::TranslationController* view = form.translationView();
  std::vector<double> stalls, stallsCpu, untilStates, longestEvents, longestEventsCpu, closes,
      closesCpu;
  for (int run = 0; run < kRuns; ++run) {
    // The translation read in the run before is let go (none in the first).
    const double cpu = threadCpuMs();
    const double closing = timed([&] {
      view->close();
      QApplication::processEvents();
    });
    if (run > 0) {
      closes.push_back(closing);
      closesCpu.push_back(threadCpuMs() - cpu);
    }
    double untilShown = 0;
    app.restart();
    const Stall stall = longestStallDuring([&] {
      untilShown = timed([&] {
        QEventLoop loop;
        QObject::connect(view, &wadui::TranslationController::readEnded, &loop, &QEventLoop::quit);
        form.openTranslation(csv);
        loop.exec();
        form.lb_list->viewport()->repaint();
      });
    });
    stalls.push_back(stall.wall);
    stallsCpu.push_back(stall.processor);
    untilStates.push_back(untilShown);
    longestEvents.push_back(app.longestMs);
    longestEventsCpu.push_back(app.longestCpuMs);
    std::printf("  longest event: %.1f ms, %s; most processor time: %.1f ms, %s\n", app.longestMs,
                qPrintable(app.longestWhat), app.longestCpuMs, qPrintable(app.longestCpuWhat));
  }
  stepsOnThisThread(csv, archive);
  report("open: longest stall of the window's thread", stalls);
  report("  its processor time between two turns", stallsCpu);
  report("open: longest event handled on the window's thread", longestEvents);
  report("  processor time of the longest", longestEventsCpu);
  report("open: until every row shows its state", untilStates);
  report("close: the window's thread busy letting it go", closes);
  report("  its processor time", closesCpu);

  QComboBox* states = view->cb_state;
  const auto switchTo = [&](const QString& state) {
    return timed([&] {
      states->setCurrentIndex(states->findText(state));
      while (form.isFiltering()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      QApplication::processEvents();  // the list's delayed layout of its new rows
      form.lb_list->viewport()->repaint();
    });
  };
  const QStringList choices = {QStringLiteral("problems"), QStringLiteral("moved"),
                               QStringLiteral("untranslated"), QStringLiteral("in place"),
                               QStringLiteral("all")};
  // Each choice switched to, kRuns times; the switch's time, the longest stall
  // and the longest event meanwhile (with their processor times).
  const auto switchEach = [&](const char* what) {
    std::vector<double> ms, stallMs, stallCpu, eventMs, eventCpu;
    for (int run = 0; run < kRuns; ++run) {
      for (const QString& c : choices) {
        app.restart();
        const Stall stall = longestStallDuring([&] { ms.push_back(switchTo(c)); });
        stallMs.push_back(stall.wall);
        stallCpu.push_back(stall.processor);
        eventMs.push_back(app.longestMs);
        eventCpu.push_back(app.longestCpuMs);
      }
    }
    report(what, ms);
    report("  longest stall of the window's thread meanwhile", stallMs);
    report("    its processor time between two turns", stallCpu);
    report("  longest event handled on the window's thread", eventMs);
    report("    processor time of the longest", eventCpu);
  };
  switchEach("state filter switched (no text filter)");
  const double typed = timed([&] {
    form.e_filter->setText(QStringLiteral("00"));
    while (form.isFiltering()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  });
  std::printf("text filter \"00\" typed (on its thread): %.0f ms, %d rows\n", typed,
              form.lb_list->model()->rowCount());
  switchEach("state filter switched, text filter \"00\" on");
  form.e_filter->clear();

  // The write of a translation without problems (every text placed).
  {
    QEventLoop loop;
    QObject::connect(view, &wadui::TranslationController::readEnded, &loop, &QEventLoop::quit);
    form.openTranslation(clean);
    loop.exec();
  }
  double writeMs = 0;
  app.restart();
  const Stall writeStall = longestStallDuring([&] {
    writeMs = timed([&] {
      QEventLoop loop;
      QObject::connect(view, &wadui::TranslationController::writeEnded, &loop, &QEventLoop::quit);
      view->writeArchive();
      loop.exec();
    });
  });
  std::printf(
      "write of the new archive: %.0f ms, longest stall %.2f ms (processor %.2f ms), longest "
      "event %.2f ms (%s; processor at most %.2f ms, %s)\n",
      writeMs, writeStall.wall, writeStall.processor, app.longestMs, qPrintable(app.longestWhat),
      app.longestCpuMs, qPrintable(app.longestCpuWhat));
  return 0;
}
