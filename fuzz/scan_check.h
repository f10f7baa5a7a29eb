// The fuzz check of a whole scan, shared by the libFuzzer target and by the
// replay program that runs kept inputs as an ordinary test.
//
// An input is a compact recipe for an archive, not the archive itself:
// entries must be larger than 512 KiB, far more than a fuzzer should mutate.
// The recipe is expanded by the archive builder and then damaged word by
// word, so a few bytes of input reach every check of the scan:
//
//   header    flags byte: bit 0 = two entries instead of one,
//             bits 1-2 = a fault of the file while it is read (none, reads fail
//             from a position, the file is cut at the Nth read, the file is
//             overwritten at the Nth read), bit 3 = a small text-memory limit,
//             bit 4 = one more entry, in the last row, with one large subfile
//             whose pointers jump everywhere; then the fault's read number
//             (u16) and position (u32) when set, and the limit (u16 x 8 bytes)
//             when set
//   shaped    when bit 4 is set: a shape byte (bit 0 = every region word points
//             to a random word of the subfile, else a table of (byte >> 2) % 8
//             + 1 texts followed by random words, a sixteenth of them
//             pointers into the subfile; bit 1 = extended layout), a size byte (a region
//             of 64 KiB x (1 + byte % 8)), and the random words' seed (u32)
//   entry     byte: bit 0 = extended layout, (byte >> 1) % 6 subfiles; row byte
//             (0 = the next free row)
//   subfile   byte: bit 7 = raw content (u16 % 2048 bytes follow); otherwise
//             byte % 5 texts, a size floor (byte x 64), each text (byte % 48
//             bytes), extra region bytes (byte % 64)
//   patches   until the input ends: a kind byte, its target, and a value picked
//             by a selector byte from raw words and values that matter to the
//             scan (the subfile size, a text offset, INT32_MAX, 2048, ...)
//
// Missing bytes read as 0, so every byte string is a valid input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wad::fuzz {

// Runs a whole scan of the archive that `data` describes, through an in-memory
// source, twice: through reads only, and through a mapping of the source. Checks
// the results against the archive's bytes and against a plain reading of the
// format, the bytes each took against the bound that TextSearch::readBound
// states, and that both found the same where the file does not change. Calls __builtin_trap() on
// the first violation, after printing what failed to stderr. Returns a one-line summary of the
// scan.
std::string checkScanInput(const uint8_t* data, size_t size);

// The archive bytes that `data` describes, faults left out (for the seed writer
// and for looking at a failing input).
std::vector<uint8_t> archiveOf(const uint8_t* data, size_t size);

}  // namespace wad::fuzz
