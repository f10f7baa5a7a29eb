// How long the window takes to show a subfile of a million texts, to switch
// them between the escaped and the body form, and to filter them as a user
// types, and to export them. Each figure is the handler, the list's layout and one paint of the
// list, as a user waits for it.
// Then: how soon a slow long scan shows its progress and how soon Stop ends
// it; a find in the archive that matches every one of the million texts; and,
// given a realistic archive (make_bench_archive realistic 512 OUT), finds in
// its texts as a user types them.
// Usage: window_bench [TEXTS [REALISTIC_ARCHIVE]]
//   (run with QT_QPA_PLATFORM=offscreen or a display)
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "find_panel.h"
#include "main_form.h"
#include "memory_source.h"

namespace {

// A text of the kind a game holds: a short header, then a phrase in code page
// 1251, "Текст123а456б789в" for number 123456789. Every fourth byte is a
// Cyrillic letter, so no word inside a text looks like a pointer and the scan
// finds exactly one text per pointer.
std::string textNumber(int i) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%09d", i);
  std::string t = "\x03\x01\x02\xD2\xE5\xEA\xF1\xF2";
  for (int group = 0; group < 3; ++group) {
    t.append(digits + 3 * group, 3);
    t += char(0xE0 + group);
  }
  return t;
}

void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s min %8.2f ms  median %8.2f ms  max %8.2f ms  (%zu runs)\n", what, ms.front(),
              ms[ms.size() / 2], ms.back(), ms.size());
}

// Answers the save dialog with one file.
class ExportDialogs : public wadui::PrintedDialogs {
 public:
  explicit ExportDialogs(QString file) : file_(std::move(file)) {}
  std::optional<wadui::SaveChoice> chooseSaveFile(QWidget*, const QString&,
                                                  const QStringList&) override {
    return wadui::SaveChoice{file_, 0};
  }

 private:
  QString file_;
};

// Runs `work` (which runs the event loop) while a 10 ms timer of the event
// loop measures how late it fires; returns the longest lateness in ms.
double latenessDuring(const std::function<void()>& work) {
  QTimer tick;
  QElapsedTimer sinceTick;
  double late = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    late = std::max(late, double(sinceTick.nsecsElapsed()) / 1e6 - 10);
    sinceTick.restart();
  });
  sinceTick.start();
  tick.start(10);
  work();
  return late;
}

// The control of `window` called `name`.
template <typename T>
T* control(const QWidget& window, const char* name) {
  T* found = window.findChild<T*>(QLatin1String(name));
  if (!found) {
    std::fprintf(stderr, "the window has no %s\n", name);
    std::exit(1);
  }
  return found;
}

double timed(const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int texts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
  constexpr int kRuns = 9;

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("million.wad"));
  {
    wad::build::SubfilePlan subfile;
    subfile.texts.reserve(size_t(texts));
    for (int i = 0; i < texts; ++i) subfile.texts.push_back(textNumber(i));
    if (!wad::build::buildArchive({{0, true, {subfile}}}).writeTo(path.toStdString())) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }

  wadui::PrintedDialogs dialogs;
  TForm1 form(&dialogs);
  form.show();
  QApplication::processEvents();
  auto* lb_wad = control<wadui::ListBox>(form, "lb_wad");
  auto* lb_list = control<wadui::ListBox>(form, "lb_list");
  auto* c_texts = control<QCheckBox>(form, "c_texts");
  auto* e_filter = control<QLineEdit>(form, "e_filter");
  auto* b_regex = control<QToolButton>(form, "b_regex");
  control<QLineEdit>(form, "e_wad")->setText(path);
  const double scanMs = timed([&] {
    form.b_scanClick();
    form.waitForScan();
  });
  if (dialogs.failed) return 1;
  std::printf("scan of one subfile of %d texts: %.0f ms\n", texts, scanMs);

  // What the user waits for after a click: the handler, the list's layout
  // (run from the event loop) and the paint of the visible rows.
  const auto settle = [&] {
    QApplication::processEvents();
    lb_list->viewport()->repaint();
  };

  lb_wad->selectRowQuietly(0);
  std::vector<double> chooseEntry, chooseSubfile, tick, untick;
  for (int run = 0; run < kRuns; ++run) {
    chooseEntry.push_back(timed([&] {
      form.lb_wadClick();
      settle();
    }));
    if (size_t(lb_list->model()->rowCount()) != size_t(texts)) {
      std::fprintf(stderr, "lb_list shows %d rows, not %d\n", lb_list->model()->rowCount(), texts);
      return 1;
    }
    chooseSubfile.push_back(timed([&] {
      form.lb_subClick();
      settle();
    }));
    lb_list->selectRowQuietly(texts / 2);
    lb_list->scrollTo(lb_list->currentIndex());
    settle();
    tick.push_back(timed([&] {
      c_texts->click();
      settle();
    }));
    untick.push_back(timed([&] {
      c_texts->click();
      settle();
    }));
  }
  report("choose the entry (lb_wadClick + lb_subClick)", chooseEntry);
  report("choose the subfile (lb_subClick)", chooseSubfile);
  report("tick c_texts (body form)", tick);
  report("untick c_texts (escaped form)", untick);

  // Typing into the filter, one keystroke at a time, then Esc. The first
  // keystroke looks at every text; each later one at what still matched.
  // The phrases match one text in a thousand at the end. Here every filter
  // runs on the window's thread, as small subfiles are filtered.
  form.setFilterOnThreadFrom(size_t(-1));
  const auto typeAndClear = [&](const QString& phrase, bool bodies, bool regex, const char* what) {
    c_texts->setChecked(bodies);
    b_regex->setChecked(regex);
    std::vector<double> first, later, clear;
    for (int run = 0; run < kRuns; ++run) {
      lb_list->selectRowQuietly(texts / 2);
      for (int n = 1; n <= phrase.size(); ++n) {
        (n == 1 ? first : later).push_back(timed([&] {
          e_filter->setText(phrase.left(n));
          settle();
        }));
      }
      clear.push_back(timed([&] {
        e_filter->clear();
        settle();
      }));
    }
    e_filter->setText(phrase);
    std::printf("%s, typing \"%s\" (%d of %d texts left)\n", what, qPrintable(phrase),
                lb_list->model()->rowCount(), texts);
    e_filter->clear();
    report("  first keystroke (every text)", first);
    report("  later keystrokes (what still matched)", later);
    report("  clear (Esc)", clear);
  };
  typeAndClear(QStringLiteral("$E1500$e2"), false, false, "filter the escaped forms");
  typeAndClear(QString::fromUtf8("Б500В"), true, false, "filter the bodies (code page 1251)");
  typeAndClear(QStringLiteral("5.0\\$E1"), false, true, "filter by regular expression, escaped");

  // The same regular expression as a large subfile is filtered: on a thread
  // of its own. Each keystroke costs the window's thread only starting the
  // filter (and cancelling the one before); the rows come when it ends.
  form.setFilterOnThreadFrom(wadui::kFilterOnThreadFrom);
  {
    const QString phrase = QStringLiteral("5.0\\$E1");
    c_texts->setChecked(false);
    b_regex->setChecked(true);
    const auto arrived = [&] {
      while (form.isFiltering()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      settle();
    };
    std::vector<double> first, firstRows, keystrokes, lastRows, clear;
    for (int run = 0; run < kRuns; ++run) {
      lb_list->selectRowQuietly(texts / 2);
      // One keystroke whose rows are waited for.
      first.push_back(timed([&] {
        e_filter->setText(phrase.left(1));
        settle();
      }));
      firstRows.push_back(first.back() + timed(arrived));
      e_filter->clear();
      settle();
      // The whole phrase typed without waiting: each keystroke cancels the
      // filter before it; the rows of the last come after it.
      for (int n = 1; n <= phrase.size(); ++n) {
        keystrokes.push_back(timed([&] {
          e_filter->setText(phrase.left(n));
          settle();
        }));
      }
      lastRows.push_back(keystrokes.back() + timed(arrived));
      clear.push_back(timed([&] {
        e_filter->clear();
        settle();
      }));
    }
    e_filter->setText(phrase);
    arrived();
    std::printf("filter by regular expression on its thread, typing \"%s\" (%d of %d texts left)\n",
                qPrintable(phrase), lb_list->model()->rowCount(), texts);
    e_filter->clear();
    report("  first keystroke, the window's thread", first);
    report("  first keystroke, until its rows show", firstRows);
    report("  each keystroke typed on, the window's thread", keystrokes);
    report("  last keystroke, until its rows show", lastRows);
    report("  clear (Esc)", clear);
  }

  // Every text exported to a PO file beside the window: how long it takes,
  // and how late a 10 ms timer of the window's event loop runs meanwhile.
  {
    ExportDialogs saving(dir.filePath(QStringLiteral("million.pot")));
    TForm1 exporter(&saving);
    control<QLineEdit>(exporter, "e_wad")->setText(path);
    exporter.b_scanClick();
    exporter.waitForScan();
    std::vector<double> total, latest;
    for (int run = 0; run < 3; ++run) {
      latest.push_back(latenessDuring([&] {
        total.push_back(timed([&] {
          exporter.exportTexts(TForm1::ExportScope::kArchive);
          exporter.waitForExport();
        }));
      }));
    }
    if (saving.failed) return 1;
    std::printf("export of %d texts to PO, off the window's thread\n", texts);
    report("  the whole export", total);
    report("  the event loop's longest lateness", latest);
  }

  // A scan that reads slowly (20 ms a read, through the test support's slow
  // source): how long until the progress bar shows, and from Stop until the
  // scan has ended and been shown.
  {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::vector<uint8_t> archiveBytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
    wad::testing::MemorySource bytes(std::move(archiveBytes));
    wadui::PrintedDialogs quiet;
    TForm1 slow(&quiet);
    slow.show();
    slow.setArchiveOpener([&](const std::string&) {
      return std::make_unique<wad::testing::SlowSource>(bytes, std::chrono::milliseconds(20));
    });
    control<QLineEdit>(slow, "e_wad")->setText(QStringLiteral("slow.wad"));
    std::vector<double> firstProgress, stop;
    for (int run = 0; run < 5; ++run) {
      QElapsedTimer sinceClick;
      sinceClick.start();
      slow.b_scanClick();
      while (!control<QProgressBar>(slow, "p_progress")->isVisible())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      firstProgress.push_back(double(sinceClick.nsecsElapsed()) / 1e6);
      stop.push_back(timed([&] {
        control<QPushButton>(slow, "b_stop")->click();
        slow.waitForScan();
      }));
    }
    std::printf("a slow scan (20 ms a read)\n");
    report("  from Scan! to the progress bar", firstProgress);
    report("  from Stop to the scan ended and shown", stop);
  }

  // Find in the archive; each figure is from the change of the query to the
  // results shown (the find, the list's layout and one paint).
  const auto find = [&](TForm1& window, const QString& query, bool regex, const char* what) {
    auto* panel = control<wadui::FindPanel>(window, "findPanel");
    panel->e_find->clear();
    panel->b_findRegex->setChecked(regex);
    std::vector<double> ms, late;
    for (int run = 0; run < kRuns; ++run) {
      panel->e_find->clear();
      late.push_back(latenessDuring([&] {
        ms.push_back(timed([&] {
          panel->e_find->setText(query);
          panel->waitForSearch();
          QApplication::processEvents();
          panel->lb_found->viewport()->repaint();
        }));
      }));
    }
    std::printf("find \"%s\" (%s): %d found\n", qPrintable(query), what,
                panel->model()->rowCount());
    report("  query to results shown", ms);
    report("  the event loop's longest lateness", late);
  };
  control<wadui::FindPanel>(form, "findPanel")->show();
  find(form, QStringLiteral("$D2"), false, "every one of the million texts");

  if (argc > 2) {
    wadui::PrintedDialogs quiet;
    TForm1 realistic(&quiet);
    realistic.show();
    auto* findPanel = control<wadui::FindPanel>(realistic, "findPanel");
    findPanel->show();
    control<QLineEdit>(realistic, "e_wad")->setText(QString::fromLocal8Bit(argv[2]));
    const double ms = timed([&] {
      realistic.b_scanClick();
      realistic.waitForScan();
    });
    if (quiet.failed) return 1;
    std::printf("scan of %s: %.0f ms; %s\n", argv[2], ms, qPrintable(findPanel->l_found->text()));
    find(realistic, QString::fromUtf8("дракон"), false, "a common word, in the bodies");
    find(realistic, QString::fromUtf8("ДРАКОН ЗЕЛЬЕ"), false, "two words, rare");
    find(realistic, QStringLiteral("Quest"), false, "in both forms");
    find(realistic, QStringLiteral("\\d{3}\\$"), true, "regular expression, prices");
  }
  return 0;
}
