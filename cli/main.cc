#include <cstdio>
#include "wad_scanner.h"
int main(int argc, char** argv) {
  wad::WadScanner s; wad::ScanResults r;
  auto rep = s.scan(argv[1], r);
  for (int i = 0; i < r.listedCount(); ++i) {
    int e = r.listedEntryAt(i);
    std::printf("entry %d ext=%d subfiles=%d\n", e, r.extendedLayout(e), r.subfileCount(e));
    for (int n = 1; n <= r.subfileCount(e); ++n) {
      auto t = r.textTable(e, n);
      std::printf(" sub %d has=%d texts=%zu\n", n, r.hasTextTable(e, n), t->size());
      for (size_t k = 0; k < t->size(); ++k) std::printf("   %d %d %d %s\n", t->record(k).pointerOffset, t->record(k).firstPointer, t->record(k).textOffset, t->escaped(k).c_str());
    }
  }
  std::printf("outcome %d %s\n", int(rep.outcome), rep.message.c_str());
}
