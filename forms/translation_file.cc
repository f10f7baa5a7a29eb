#include "translation_file.h"

#include <sys/mman.h>

#include <new>

namespace wad::exporting {

TranslationStrings::TranslationStrings(size_t blockSize) {
  if (blockSize == 0) return;
  // Memory of its own, in large pages where the system gives them: a block
  // of tens of megabytes is otherwise written a 4 KiB page fault at a time,
  // which costs more than the copy itself.
  void* block =
      ::mmap(nullptr, blockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  ::madvise(block, blockSize, MADV_HUGEPAGE);
#endif
  block_ = static_cast<char*>(block);
  capacity_ = blockSize;
}

TranslationStrings::~TranslationStrings() {
  if (block_) ::munmap(block_, capacity_);
}

}  // namespace wad::exporting
