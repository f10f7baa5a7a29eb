// Character tables for the benchmarks, and the time of encoding with them.
//
//   table_bench tables DIR     writes DIR/one-byte.tbl (256 one-byte entries)
//                              and DIR/kanji.tbl (7,000 two-byte entries and
//                              the printable ASCII)
//   table_bench encode TABLE [COUNT]
//                              encodes COUNT (default 200,000) translations of
//                              60 characters drawn from the table's texts and
//                              prints the time
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "code_page.h"
#include "encoding.h"

namespace {

using wad::text::appendUtf8;

// A character for a table's text: no "[", "]" or "\".
char32_t printable(char32_t c) {
  return c == U'[' ? U'\u2045' : c == U']' ? U'\u2046' : c == U'\\' ? U'\u29F5' : c;
}

// Pads with zeros on the left to `digits` upper-case places, so 0x0A with two digits gives "0A";
// `out` holds at most 15 characters and the terminator.
std::string hexOf(unsigned value, int digits) {
  char out[16];
  std::snprintf(out, sizeof out, "%0*X", digits, value);
  return out;
}

// Builds both tables in memory before it opens either file. The result tells whether all 7,000
// two-byte entries were made, which main turns into the exit status.
bool writeTables(const std::string& dir) {
  std::string one, kanji;
  for (unsigned b = 0; b < 256; ++b) {
    one += hexOf(b, 2) + "=";
    // The line feed is spelled as a backslash and "n", because a raw one would end the entry's
    // line. Other control bytes below 0x20 take U+2400 plus the byte, and bytes from 0x80 up count
    // from U+0400, so 0x80 gives U+0400 and 0xFF gives U+047F. That keeps the 256 texts distinct.
    if (b == 0x0A)
      one += "\\n";
    else
      appendUtf8(printable(b < 0x20 ? 0x2400 + b : b < 0x80 ? b : 0x0400 + (b - 0x80)), one);
    one += '\n';
  }
  // The one-byte keys stop at 0x7E and the lead bytes below start at 0x81, so no one-byte key is
  // also the start of a two-byte one.
  for (unsigned b = 0x20; b < 0x7F; ++b) {
    kanji += hexOf(b, 2) + "=";
    appendUtf8(printable(b), kanji);
    kanji += '\n';
  }
  // Counts the entries and is also the offset of the next character from U+4E00, so no character
  // repeats.
  int made = 0;
  for (unsigned lead : {0x81u, 0x82u, 0x83u, 0x84u, 0x88u, 0x89u, 0x8Au, 0x8Bu, 0x8Cu, 0x8Du,
                        0x8Eu, 0x8Fu, 0x90u, 0x91u, 0x92u, 0x93u, 0x94u, 0x95u, 0x96u, 0x97u,
                        0x98u, 0x99u, 0x9Au, 0x9Bu, 0x9Cu, 0x9Du, 0x9Eu, 0x9Fu, 0xE0u, 0xE1u,
                        0xE2u, 0xE3u, 0xE4u, 0xE5u, 0xE6u, 0xE7u, 0xE8u, 0xE9u, 0xEAu}) {
    // Each lead byte has 188 trail bytes (0x40 to 0xFC without 0x7F). The first 37 leads give
    // 6,956 entries, 0xE9 gives the last 44, ending at E96B for U+6957, and 0xEA adds none.
    for (unsigned trail = 0x40; trail <= 0xFC && made < 7000; ++trail) {
      if (trail == 0x7F) continue;
      kanji += hexOf(lead << 8 | trail, 4) + "=";
      appendUtf8(0x4E00 + char32_t(made++), kanji);
      kanji += '\n';
    }
  }
  std::ofstream(dir + "/one-byte.tbl") << one;
  std::ofstream(dir + "/kanji.tbl") << kanji;
  std::printf("one-byte.tbl: 256 entries; kanji.tbl: %d two-byte entries and 95 one-byte\n", made);
  return made == 7000;
}

int encode(const std::string& path, long count) {
  std::string error;
  std::vector<std::string> warnings;
  const std::optional<wad::text::Encoding> table = wad::text::tableEncoding(path, error, warnings);
  if (!table) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::vector<std::u32string> texts;
  for (const wad::text::TableEntry& entry : table->table()->entries()) texts.push_back(entry.text);
  // The fixed seed draws the same translations on every run with the same table and count, so
  // times can be compared.
  std::mt19937 random(1);
  std::vector<QString> translations;
  translations.reserve(size_t(count));
  for (long t = 0; t < count; ++t) {
    std::u32string s;
    while (s.size() < 60) s += texts[random() % texts.size()];
    // Entry texts are appended whole, so the last one may overshoot; the cut makes every
    // translation exactly 60 code points.
    s.resize(60);
    translations.push_back(QString::fromStdU32String(s));
  }
  // Both clocks start after the translations are built and converted to QString, so only encoding
  // is timed.
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t startCpu = std::clock();
  size_t bytes = 0;
  wad::text::EncodeError failed;
  for (const QString& t : translations) {
    // One translation that can't be encoded ends the run with status 1 and no time printed.
    const std::optional<std::string> spelled = table->encode(t, failed);
    if (!spelled) {
      std::fprintf(stderr, "%s\n", failed.message("translation").c_str());
      return 1;
    }
    bytes += spelled->size();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = double(std::clock() - startCpu) / CLOCKS_PER_SEC;
  std::printf(
      "encoded %ld translations of 60 characters with %s into %zu bytes in %.3f s (processor "
      "time %.3f s)\n",
      count, table->name().c_str(), bytes, seconds, cpu);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // With fewer than two arguments `what` stays empty, so neither command matches, argv[2] is not
  // read and the usage text is printed.
  const std::string what = argc > 2 ? argv[1] : "";
  if (what == "tables") return writeTables(argv[2]) ? 0 : 1;
  if (what == "encode") return encode(argv[2], argc > 3 ? std::stol(argv[3]) : 200000);
  std::fprintf(stderr, "usage: table_bench tables DIR | encode TABLE [COUNT]\n");
  return 2;
}
