/*
 * Draws all its choices from one cursor over the input: first the texts and extra bytes of a
 * one-subfile archive, then pointer changes, then the translations and a plan option. The archive
 * is scanned, the plan is made from that scan, and the patched bytes are checked against the old
 * ones and the plan. Because each draw moves the shared cursor, adding, removing or reordering one
 * changes what existing inputs mean.
 */
#include "round_trip_check.h"

#include <memory>
#include <vector>

#include "archive_builder.h"
#include "bytes_source.h"
#include "code_page.h"
#include "patch_plan.h"
#include "patched_archive.h"
#include "text_notes.h"
#include "wad_scanner.h"

namespace wad::fuzz {
namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Gives 0 once the input is used up, so an empty input still builds an archive, with one text of
  // two bytes.
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_, at_ = 0;
};

// Pieces of translations: letters the code page has and has not, escapes
// good and bad, a byte notation, a 0.
constexpr const char* kPieces[] = {
    "a",   "Zz", " ",     "Б",     "ё",  "中", "$",
    "$24", "$4", "[$41]", "[$00]", "\n", "\"", "long text, longer still"};

}  // namespace

std::string checkRoundTrip(const uint8_t* data, size_t size) {
  Input in(data, size);
  build::SubfilePlan plan;
  const int texts = 1 + in.next() % 8;
  for (int t = 0; t < texts; ++t) {
    std::string text(1, char(1 + in.next() % 60));  // a body or none
    const int length = 1 + in.next() % 20;
    // Setting the low bit keeps each byte nonzero, so a text can't end before its drawn length.
    for (int k = 0; k < length; ++k) text += char(in.next() | 1);
    plan.texts.push_back(text);
  }
  for (int k = in.next() % 64; k > 0; --k) plan.extraRegion.push_back(in.next());
  build::Archive archive = build::buildArchive({{1, (in.next() & 1) != 0, {plan}}});
  // Shared pointers and texts: a word redirected to another's.
  const build::SubfileLayout& l = archive.entries[0].subfiles[0];
  for (int k = in.next() % 4; k > 0; --k) {
    const size_t i = in.next() % size_t(texts), j = in.next() % size_t(texts);
    switch (in.next() % 3) {
      case 0:
        archive.setSubfileWord(0, 0, l.pointerWords[i], l.secondPointerWords[j]);
        break;
      case 1:
        archive.setSubfileWord(0, 0, l.secondPointerWords[i], l.textOffsets[j]);
        break;
      default:
        // Moves the target 0, 4, 8 or 12 bytes past the start of text j, so the pointer may land
        // inside that text or, when it is short, beyond it: 12 is past the end of a 5-byte text.
        archive.setSubfileWord(0, 0, l.secondPointerWords[i],
                               l.textOffsets[j] + 4 * (in.next() % 4));
    }
  }
  const std::vector<uint8_t>& bytes = archive.bytes;
  const Bytes old(bytes.data(), bytes.size());
  ScanResults results;
  WadScanner scanner;
  if (scanner.scan(std::make_unique<patch::BytesSource>(old), results).outcome !=
      ScanOutcome::kComplete)
    return "";  // only a complete scan is put a translation into

  std::string error;
  static const text::CodePage page = *text::codePageNamed("windows-1251", error);
  exporting::TranslationFile file;
  // Row 1 and subfile 1 are the only ones built above, which is also why the ids below start with
  // "1_1:".
  const SharedTextTable table = results.textTable(1, 1);
  for (size_t i = 0; i < table->size(); ++i) {
    // Leaves about a third of the texts out of the file, so that planned and untouched texts stand
    // side by side.
    if (in.next() % 3 == 0) continue;
    std::string translation;
    // Joins zero to five pieces, so a translation can also be empty.
    for (int k = in.next() % 6; k > 0; --k) translation += kPieces[in.next() % std::size(kPieces)];
    file.add("1_1:" + std::to_string(i), exporting::sourceText(table->text(i), page), translation,
             false, 1);
  }
  const patch::PlanOutcome planned =
      patch::makePlan(results, old, file, page, {"game.wad", false, bool(in.next() & 1)});
  // A refused plan counts as a pass, since nothing would be written.
  if (!planned.plan) return "";
  const std::vector<uint8_t> patched = patch::patchedArchive(old, results, *planned.plan);
  const patch::CheckOutcome check =
      patch::checkPatched(old, results, *planned.plan, Bytes(patched.data(), patched.size()));
  std::string failed;
  for (const std::string& e : check.errors) failed += e + "\n";
  return failed;
}

}  // namespace wad::fuzz
