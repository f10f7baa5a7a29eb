#include "guarded_mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#define WADTEXTS_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WADTEXTS_TSAN_BUILD 1
#endif
#endif
#ifdef WADTEXTS_TSAN_BUILD
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace wad {
namespace {

// Zero pages over the rest of a cut mapping stand for the file's bytes
// changing under it, which other threads may be reading, as they may read a
// file that another program rewrites. ThreadSanitizer would take the mmap for
// a store by this thread; under it the mapping's shadow is only cleared.
void* putZerosOver(uintptr_t page, size_t length) {
#ifdef WADTEXTS_TSAN_BUILD
  __tsan_ignore_thread_begin();
#endif
  void* zeros = ::mmap(reinterpret_cast<void*>(page), length, PROT_READ,
                       MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
#ifdef WADTEXTS_TSAN_BUILD
  __tsan_ignore_thread_end();
#endif
  return zeros;
}

// One live mapping. A slot is claimed through `taken`, filled, and published
// by storing `start` last; it is withdrawn by clearing `start` first. Only the
// owner fills, reads the fault of, and withdraws its slot; the handler, on
// whichever thread touched the bytes, only reads `start` and `length` and
// sets `faulted`.
struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<uintptr_t> start{0};  // 0: no mapping here
  std::atomic<size_t> length{0};    // whole pages
  std::atomic<bool> faulted{false};
};
static_assert(std::atomic<uintptr_t>::is_always_lock_free &&
                  std::atomic<size_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "the registry is read from a signal handler");

Slot slots[GuardedMapping::kMaxMappings];
struct sigaction previousAction;  // written once, before the handler is installed
std::atomic<size_t> pageSize{4096};
bool installed = false;

// What a fault that is not ours would have met without us.
void passOn(int sig, siginfo_t* info, void* context) {
  const struct sigaction& before = previousAction;
  if (before.sa_flags & SA_SIGINFO) {
    if (before.sa_sigaction) before.sa_sigaction(sig, info, context);
    return;
  }
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(sig);
    return;
  }
  // Put the old disposition back: a fault then repeats as the access is
  // retried and kills the process; a signal sent by a process is sent again.
  ::sigaction(sig, &before, nullptr);
  if (info->si_code <= 0) ::raise(sig);
}

// Only async-signal-safe work: atomic loads and stores, and one mmap that puts
// zero pages over the rest of the mapping (one signal per cut, not one per
// page; two threads that meet the cut at once each put zeros from their page
// on). No locks, no allocation.
void onBusError(int sig, siginfo_t* info, void* context) {
  // si_code > 0: raised by the kernel for an access, so si_addr is meaningful.
  if (info && info->si_code > 0) {
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Slot& slot : slots) {
      const uintptr_t start = slot.start.load(std::memory_order_acquire);
      if (start == 0 || address < start) continue;
      const size_t length = slot.length.load(std::memory_order_relaxed);
      if (address - start >= length) continue;
      const uintptr_t page = address & ~uintptr_t(pageSize.load(std::memory_order_relaxed) - 1);
      void* zeros = putZerosOver(page, start + length - page);
      if (zeros == MAP_FAILED) break;  // no way to go on: as if it were not ours
      slot.faulted.store(true, std::memory_order_relaxed);
      return;
    }
  }
  passOn(sig, info, context);
}

bool installHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) pageSize.store(size_t(page));
    struct sigaction action = {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, nullptr, &previousAction) != 0) return;
    installed = ::sigaction(SIGBUS, &action, nullptr) == 0;
  });
  return installed;
}

}  // namespace

std::unique_ptr<GuardedMapping> GuardedMapping::adopt(void* data, size_t length) {
  if (installHandler()) {
    const size_t page = pageSize.load();
    for (size_t i = 0; i < kMaxMappings; ++i) {
      Slot& slot = slots[i];
      bool expected = false;
      if (!slot.taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
      slot.length.store((length + page - 1) / page * page, std::memory_order_relaxed);
      slot.faulted.store(false, std::memory_order_relaxed);
      slot.start.store(reinterpret_cast<uintptr_t>(data), std::memory_order_release);
      return std::unique_ptr<GuardedMapping>(
          new GuardedMapping(static_cast<const uint8_t*>(data), length, i));
    }
  }
  ::munmap(data, length);
  return nullptr;
}

GuardedMapping::~GuardedMapping() {
  Slot& slot = slots[slot_];
  slot.start.store(0, std::memory_order_release);
  ::munmap(const_cast<uint8_t*>(data_), size_);
  slot.taken.store(false, std::memory_order_release);
}

bool GuardedMapping::faulted() const {
  return slots[slot_].faulted.load(std::memory_order_relaxed);
}

}  // namespace wad
