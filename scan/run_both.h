// Work on one large subfile split over two threads.
#pragma once

#include <exception>
#include <system_error>
#include <thread>

namespace wad {

// Runs two parts of one piece of work, each returning false when it stopped
// early (cancelled); true when both ran to their end. With `together`,
// `second` runs on a helper thread while `first` runs on this one, and what
// `second` throws is thrown here after the join (what `first` throws waits for
// `second` to end first). Otherwise, or where the system gives no thread, they
// run here one after the other, `second` only when `first` ran to its end.
template <class First, class Second>
bool runBoth(bool together, First&& first, Second&& second) {
  if (!together) return first() && second();
  bool secondDone = false;
  std::exception_ptr thrown;
  std::thread helper;
  try {
    helper = std::thread([&] {
      try {
        secondDone = second();
      } catch (...) {
        thrown = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return first() && second();
  }
  bool firstDone;
  try {
    firstDone = first();
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
  if (thrown) std::rethrow_exception(thrown);
  return firstDone && secondDone;
}

}  // namespace wad
