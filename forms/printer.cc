/*
 * Turns a chosen form into an object that hands scan results to the writer for that form.
 * makePrinter picks the class, and the caller then drives it through beginArchive, writeRows and
 * endArchive for one archive after another. The classes differ mainly in when they write: lines,
 * JSON and the translators' forms write rows as they come, while the summary waits for the end of
 * the archive. Settings are copied into each printer, but the archive names, the code page and the
 * output stay with the caller.
 */
#include "printer.h"

#include <type_traits>

#include "csv_writer.h"
#include "explain_writer.h"
#include "json_writer.h"
#include "lines_writer.h"
#include "po_writer.h"
#include "summary_writer.h"
#include "text_notes.h"

namespace wad::exporting {
namespace {

// The forms for people (lines and summary): an "archive PATH" line before each
// archive when there are several, and --explain's reasons as lines at the end.
class PeoplePrinter : public Printer {
 public:
  PeoplePrinter(const PrinterSettings& settings, const text::CodePage& page, Output& out)
      : settings_(settings), page_(page), out_(out) {}

  void beginArchive(size_t index) override {
    // A lone archive needs no heading, so the index is not even looked up then.
    if (settings_.archives.size() <= 1) return;
    out_.buffer() += "archive " + printableName(settings_.archives[index]) + "\n";
  }
  void endArchive(const ScanResults& results, const Selection& selection,
                  const ScanReport&) override {
    if (settings_.explain) writeReasonsLines(results, selection, page_, out_);
  }

 protected:
  // A copy, yet its `archives` is a span: the strings it points to are still the caller's and must
  // outlive the printer.
  PrinterSettings settings_;
  const text::CodePage& page_;
  Output& out_;
};

class LinesPrinter final : public PeoplePrinter {
 public:
  LinesPrinter(TextForm form, const PrinterSettings& settings, const text::CodePage& page,
               Output& out)
      : PeoplePrinter(settings, page, out), form_(form) {}

  void writeRows(const ScanResults& results, const Selection& selection) override {
    writeLines(results, selection, form_, page_, out_);
  }

 private:
  TextForm form_;
};

// Its totals need the whole archive: all is written at the end.
class SummaryPrinter final : public PeoplePrinter {
 public:
  using PeoplePrinter::PeoplePrinter;

  // Pieces are ignored here, so the selection given to endArchive has to cover the whole archive;
  // one narrowed to the last piece would give a summary of those rows only.
  void writeRows(const ScanResults&, const Selection&) override {}
  void endArchive(const ScanResults& results, const Selection& selection,
                  const ScanReport& report) override {
    writeSummary(results, selection, out_);
    // Called after the summary so that the reasons follow the total line.
    PeoplePrinter::endArchive(results, selection, report);
  }
};

class JsonPrinter final : public Printer {
 public:
  JsonPrinter(bool withDecoded, const PrinterSettings& settings, const text::CodePage& page,
              Output& out)
      : settings_(settings), out_(out), writer_(page, out, withDecoded) {}

  void beginArchive(size_t index) override {
    if (settings_.archives.size() > 1) writer_.writeArchive(settings_.archives[index]);
  }
  void writeRows(const ScanResults& results, const Selection& selection) override {
    writer_.writeEntries(results, selection);
  }
  void endArchive(const ScanResults& results, const Selection& selection,
                  const ScanReport& report) override {
    // Reasons go out before the outcome, which thus closes the archive's records.
    if (settings_.explain) writeReasonsJson(results, selection, out_);
    writer_.writeOutcome(report);
  }

 private:
  PrinterSettings settings_;
  Output& out_;
  JsonWriter writer_;
};

// PO and CSV: a header for all archives, then each archive's texts.
template <class Writer>
Writer makeWriter(const PrinterSettings& settings, const text::CodePage& page, Output& out) {
  // The branch not taken is discarded when the template is instantiated, so CsvWriter needs no
  // constructor that takes a hash.
  if constexpr (std::is_same_v<Writer, PoWriter>)
    return Writer(settings.archives, page, out, settings.archiveSha256);
  else
    return Writer(settings.archives, page, out);
}

template <class Writer>
class TranslatorsPrinter final : public Printer {
 public:
  TranslatorsPrinter(const PrinterSettings& settings, const text::CodePage& page, Output& out)
      : settings_(settings), writer_(makeWriter<Writer>(settings, page, out)) {}

  // Kept for the two calls that follow, which are not told the archive: skipping this call would
  // put rows under the previous archive's name, or an empty one.
  void beginArchive(size_t index) override { archive_ = settings_.archives[index]; }
  void writeRows(const ScanResults& results, const Selection& selection) override {
    writer_.write(results, archive_, selection);
  }
  void endArchive(const ScanResults& results, const Selection&, const ScanReport& report) override {
    // For CSV this compiles to nothing: its rows are complete once writeRows returns.
    if constexpr (std::is_same_v<Writer, PoWriter>) writer_.endArchive(results, archive_, report);
  }

 private:
  PrinterSettings settings_;
  Writer writer_;
  // A view into the settings' archives, not a copy.
  std::string_view archive_;
};

}  // namespace

std::unique_ptr<Printer> makePrinter(Form form, const PrinterSettings& settings,
                                     const text::CodePage& page, Output& out) {
  // With no default label, a compiler can warn when a new Form lacks a case here.
  switch (form) {
    case Form::kLines:
      return std::make_unique<LinesPrinter>(TextForm::kEscaped, settings, page, out);
    case Form::kBodyLines:
      return std::make_unique<LinesPrinter>(TextForm::kBody, settings, page, out);
    case Form::kDecodedLines:
      return std::make_unique<LinesPrinter>(TextForm::kDecoded, settings, page, out);
    case Form::kJson:
    case Form::kJsonDecoded:
      // Both JSON forms share one class; only this flag tells them apart.
      return std::make_unique<JsonPrinter>(form == Form::kJsonDecoded, settings, page, out);
    case Form::kSummary:
      return std::make_unique<SummaryPrinter>(settings, page, out);
    case Form::kPo:
      return std::make_unique<TranslatorsPrinter<PoWriter>>(settings, page, out);
    case Form::kCsv:
      return std::make_unique<TranslatorsPrinter<CsvWriter>>(settings, page, out);
  }
  // Reached only with a value that is none of the enumerators; the caller then gets a null
  // pointer.
  return nullptr;
}

}  // namespace wad::exporting
