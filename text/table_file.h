// Reading a table file (.tbl), the format of game translation's character
// tables:
//
//   # a comment; blank lines are skipped
//   41=A                  byte 41 is "A"
//   8140=あい             two bytes, two characters
//   $F0=[color],%2X       control code F0 with one parameter byte, shown "[color,$05]"
//   $F1=[wait],%D         ... shown "[wait,12]"; %B shows the byte in binary
//   /FF=[end]\n\n         end token, followed by two line breaks in the dump
//   FE=\n                 byte FE is a line break
//
// Hex digits in either case, an even number of them, big-endian as written.
// UTF-8 with or without a byte order mark; lines end in LF, CRLF or CR. "\n"
// after a text or label is a line break for the dump's layout, not part of the
// text (a translation's line breaks where the layout puts them are skipped when
// encoding). Table switching ("!" entries, "@" table ids) is not supported.
//
// The older dialect is read too, with a warning naming the line: "*FE" for a
// line break, "/FF" and "/FF=<end>" for end tokens, "80=<$80>" for a byte shown
// raw (as it would be without an entry).
#pragma once

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

#include "character_table.h"

namespace wad::text {

struct TableFileResult {
  std::optional<CharacterTable> table;
  std::string error;                  // "NAME:LINE: reason" when there is no table
  std::vector<std::string> warnings;  // "NAME:LINE: ..." each
};

// The table in `contents`, a file called `name`.
TableFileResult parseTableFile(const QByteArray& contents, const std::string& name);

// The table in the file at `path` (named by its file name); refuses files over
// kMaxTableFileBytes.
TableFileResult readTableFile(const std::string& path);
inline constexpr qsizetype kMaxTableFileBytes = qsizetype(16) << 20;

}  // namespace wad::text
