// Work on one large subfile split over two threads.
#pragma once

#include <exception>
#include <system_error>
#include <thread>

namespace wad {

// Runs `beside` on a helper thread while `here` runs on this one, and returns
// once both have. What `beside` throws is thrown here after the join; what
// `here` throws waits for `beside` to end first. Where the system gives no
// thread, both run here, `beside` first.
template <class Beside, class Here>
void runBeside(Beside&& beside, Here&& here) {
  std::exception_ptr thrown;
  std::thread helper;
  try {
    helper = std::thread([&] {
      try {
        beside();
      } catch (...) {
        thrown = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    beside();
    here();
    return;
  }
  try {
    here();
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace wad
