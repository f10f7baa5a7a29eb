#include "text_tables.h"

#include <memory>
#include <span>

namespace wad::testing {
namespace {

// What the table's records and bytes point into, owned by the table.
struct TableStorage {
  std::vector<subsublist_> records;
  std::vector<uint8_t> bytes;
};

}  // namespace

SharedTextTable makeTextTable(std::vector<subsublist_> records, std::vector<uint8_t> bytes) {
  auto storage =
      std::make_shared<const TableStorage>(TableStorage{std::move(records), std::move(bytes)});
  return std::make_shared<const TextTable>(std::span<const subsublist_>(storage->records),
                                           Bytes(storage->bytes.data(), storage->bytes.size()),
                                           storage);
}

}  // namespace wad::testing
