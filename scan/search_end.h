// How the search of one subfile ends, and how each of its steps does: a step
// that ends otherwise than kFinished ends the search the same way.
#pragma once

namespace wad {

enum class SearchEnd {
  kFinished,     // ran to its end; for a whole search, the subfile's table is set
  kNoTextTable,  // the chunks did not match: not an error
  kReadFailed,   // a read ran past the end of the file; the file's error() tells
  kOverBudget,   // the texts would need more memory than the caller allows
  kCancelled,    // the progress said to stop
};

}  // namespace wad
