// Micro-benchmarks of the scan's hot spots: the word scan over a subfile's text
// region, the block cache behind it, and the escaping of texts.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "archive_file.h"
#include "memory_source.h"
#include "pointer_words.h"
#include "scan_progress.h"
#include "text_escape.h"
#include "text_search.h"

namespace {

using wad::build::SubfilePlan;

// A text region of `bytes` bytes: runs of random bytes and runs of zeros, about
// half of each, with `texts` texts of 10 to 200 bytes placed inside it.
std::vector<uint8_t> archiveWithRegion(size_t bytes, size_t texts, wad::Subfile& subfile,
                                       bool& extended) {
  std::mt19937_64 rng(7);
  SubfilePlan s;
  s.background.assign(bytes, 0);
  for (size_t at = 0, run = 0; at < bytes; at += run) {
    run = std::min(bytes - at, size_t(64 + rng() % 16384));
    if ((at / 8192) % 2 == 0)
      for (size_t i = 0; i < run; ++i) s.background[at + i] = uint8_t(rng());
  }
  for (size_t i = 0; i < texts; ++i) s.texts.push_back(std::string(10 + rng() % 191, '\xE0'));
  s.pointersAt = int32_t(bytes / 10 / 4 * 4);
  s.secondPointersAt = int32_t(bytes / 2 / 4 * 4);
  s.textsAt = int32_t(bytes * 2 / 3 / 4 * 4);
  extended = true;
  wad::build::Archive a = wad::build::buildArchive({{1, extended, {s}}});
  subfile = {int32_t(a.entries[0].subfiles[0].offset), a.entries[0].subfiles[0].size};
  return std::move(a.bytes);
}

// The whole search of one subfile of a given region size, held in memory as
// every subfile up to the text memory limit is (the OS read is left out).
void BM_SearchSubfile(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  const size_t texts = size_t(state.range(1));
  wad::Subfile subfile;
  bool extended;
  const std::vector<uint8_t> archive = archiveWithRegion(bytes, texts, subfile, extended);
  wad::ArchiveFile file;
  file.open(std::make_unique<wad::testing::MemorySource>(archive));
  wad::TextSearch search(file);
  wad::ScanProgress progress(nullptr, nullptr);
  for (auto _ : state) {
    wad::SharedTextTable table;
    const wad::SearchEnd r = search.run(subfile, extended, size_t(1) << 30, progress, table);
    if (r != wad::SearchEnd::kFinished || table->size() < texts) state.SkipWithError("bad");
    benchmark::DoNotOptimize(table);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_SearchSubfile)->Args({1 << 20, 0})->Args({1 << 20, 500})->Args({1 << 20, 5000});

// The candidate test alone, over words already in memory: the variant the scan
// uses, then each variant this processor runs (labelled by name).
void BM_FindPointerWord(benchmark::State& state) {
  std::mt19937_64 rng(3);
  std::vector<uint8_t> words(64 * 1024);
  for (size_t i = 0; i < words.size(); ++i) words[i] = uint8_t(rng());
  if (state.range(0) == 0) std::fill(words.begin() + words.size() / 2, words.end(), 0);
  wad::FindPointerWord find = wad::findPointerWord;
  if (state.range(1) >= 0) {
    const wad::PointerWordFinder finder = wad::pointerWordFinders().at(size_t(state.range(1)));
    find = finder.find;
    state.SetLabel(finder.name);
  }
  for (auto _ : state) {
    size_t found = 0;
    for (size_t at = 0; at < words.size() / 4;) {
      at += find(words.data() + 4 * at, words.size() / 4 - at, 1 << 20) + 1;
      ++found;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(words.size()));
}
BENCHMARK(BM_FindPointerWord)->Apply([](benchmark::internal::Benchmark* b) {
  for (int64_t variant = -1; variant < int64_t(wad::pointerWordFinders().size()); ++variant)
    for (int64_t fill : {0, 1}) b->Args({fill, variant});
});

// Reading words one by one through the block cache.
void BM_ArchiveFileReadWords(benchmark::State& state) {
  std::vector<uint8_t> bytes(4 << 20, 1);
  wad::ArchiveFile file;
  file.open(std::make_unique<wad::testing::MemorySource>(bytes));
  for (auto _ : state) {
    file.seek(0);
    uint8_t w[4];
    for (size_t i = 0; i < bytes.size() / 4; ++i) benchmark::DoNotOptimize(file.readExact(w, 4));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ArchiveFileReadWords);

std::vector<std::string> sampleTexts(bool ascii) {
  std::mt19937_64 rng(5);
  std::vector<std::string> out;
  for (int i = 0; i < 1000; ++i) {
    std::string t(10 + rng() % 191, ' ');
    for (char& c : t) c = ascii ? char(0x20 + rng() % 95) : char(1 + rng() % 255);
    out.push_back(t);
  }
  return out;
}

void BM_EscapedForm(benchmark::State& state) {
  const std::vector<std::string> texts = sampleTexts(state.range(0) == 1);
  std::string out;
  size_t bytes = 0;
  for (const std::string& t : texts) bytes += t.size();
  for (auto _ : state) {
    for (const std::string& t : texts) {
      out.clear();
      wad::appendEscapedForm(wad::Bytes(reinterpret_cast<const uint8_t*>(t.data()), t.size()), out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
// 0: any byte (mostly escaped), 1: printable ASCII (kept).
BENCHMARK(BM_EscapedForm)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
