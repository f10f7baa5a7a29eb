// Writes the bundled sample archive: a few entries of both layouts with texts in
// code page 1251, some rejected entries and some subfiles without a text table.
// Usage: make_sample OUTPUT
#include <cstdio>
#include <string>

#include "archive_builder.h"
#include "archive_format.h"

namespace {

// UTF-8 (Latin and Russian letters only) to code page 1251, for the sample's words.
std::string cp1251(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = utf8[i];
    if (c < 0x80) {
      out += char(c);
      continue;
    }
    unsigned cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    if (cp >= 0x410 && cp <= 0x44F) out += char(0xC0 + (cp - 0x410));
    else if (cp == 0x401) out += char(0xA8);
    else if (cp == 0x451) out += char(0xB8);
    else out += '?';
  }
  return out;
}

// A text whose first byte says where its body starts.
std::string text(const std::string& header, const std::string& body) {
  std::string t;
  t += char(header.size() + 1);
  t += header;
  t += cp1251(body);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT\n");
    return 2;
  }
  using wad::build::EntryPlan;
  using wad::build::SubfilePlan;

  SubfilePlan dialogue{{text("\x01\x02", "Привет, путник!"), text("\x01\x03", "Цена: 25$"),
                        text("\x02\x01", "Line one\nline two"),
                        text("\x07", "Ёлка\tи ёж"),
                        "plain ASCII, no body"},
                       {}, 0, {}};
  SubfilePlan menu{{text("\x10\x11\x12", "Новая игра"), text("\x10\x11\x13", "Загрузить"),
                    text("\x10\x11\x14", "Настройки"), text("\x10\x11\x15", "Выход")},
                   {}, 0, {}};
  SubfilePlan items{{text("\x05", "Меч +1"), text("\x05", "Shield of $tars"),
                     text("\x05\x7F", "Зелье \x01\x02\x03"), "\x30no body: first byte 48"},
                    {}, 0, {}};
  SubfilePlan noTable;
  noTable.rawContent.assign(512, 0);  // first chunk length 0: no text table
  SubfilePlan emptyRegion{{}, {}, 0, {}};

  std::vector<EntryPlan> entries;
  entries.push_back({0, true, {dialogue, menu}});
  entries.push_back({0, false, {items}});
  entries.push_back({0, true, {menu, noTable, items, dialogue, emptyRegion}});
  entries.push_back({0, false, {}});
  entries.push_back({0, true, {dialogue}});  // rejected below
  entries.push_back({0, false, {noTable, items, menu}});
  entries.push_back({0, true, {items}});  // rejected below
  wad::build::Archive archive = wad::build::buildArchive(entries);

  archive.setTableWord(4, 0, 4096);      // the table must start with 2048
  archive.setTableWord(6, 2, 12345);     // spans 0 and 1 are not back to back
  archive.setDirectoryRow(20, 2048, wad::kSizeFloor);  // too small to be read at all

  if (!archive.writeTo(argv[1])) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
