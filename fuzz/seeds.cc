#include "seeds.h"

namespace wad::fuzz {
namespace {

// Writes an input in the recipe format; see scan_check.h.
class Input {
 public:
  Input& u8(int v) {
    bytes_.push_back(uint8_t(v));
    return *this;
  }
  Input& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  Input& u32(uint32_t v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
  Input& entry(bool extended, int subfiles, int row = 0) {
    return u8(int(extended) | subfiles << 1).u8(row);
  }
  // A subfile of texts; each text starts with its bodyOffset byte.
  Input& subfile(const std::vector<std::string>& texts, int sizeIn64 = 0,
                 const std::string& extra = "") {
    u8(int(texts.size())).u8(sizeIn64);
    for (const std::string& t : texts) {
      u8(int(t.size()));
      bytes_.insert(bytes_.end(), t.begin(), t.end());
    }
    u8(int(extra.size()));
    bytes_.insert(bytes_.end(), extra.begin(), extra.end());
    return *this;
  }
  // A subfile of raw bytes: all zero, so its first chunk has length 0.
  Input& rawSubfile(int size) {
    u8(0x80).u16(size);
    bytes_.insert(bytes_.end(), size_t(size), 0);
    return *this;
  }
  // kind, entry, subfile, then the target and value bytes as given.
  Input& patch(int kind, int entry, int subfile) { return u8(kind).u8(entry).u8(subfile); }
  Input& value(int selector, int small) { return u8(selector).u8(small); }
  Input& rawValue(uint32_t v) { return u8(0).u32(v); }
  // The large subfile of header bit 4: shape byte, size byte, seed.
  Input& shaped(int shape, int size, uint32_t seed) { return u8(shape).u8(size).u32(seed); }

  std::vector<uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

const std::vector<std::string> kDialogue = {"\x03Hi$\n", "\x01\x98\xC0\"\\",
                                            "\x02\x01Line one\nline two", "plain, no body"};

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> seedInputs() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  auto add = [&](const char* name, const Input& in) { seeds.emplace_back(name, in.bytes()); };
  // clang-format off
  add("extended-two-subfiles", Input().u8(0).entry(true, 2).subfile(kDialogue).rawSubfile(512));
  add("plain-five-subfiles", Input().u8(1)
      .entry(false, 5).subfile({"\x05Sword"}).subfile({"\x02xy"}, 2).subfile({})
      .subfile(kDialogue).subfile({"\x30no body"})
      .entry(true, 0, 9));
  // Row 7 points at entry 0 as well: the same entry is accepted twice.
  add("duplicate-row", Input().u8(0).entry(true, 1, 3).subfile(kDialogue)
      .patch(0, 0, 0).u16(12).value(10, 0)
      .patch(0, 0, 0).u16(13).value(11, 0));
  // The first leading chunk too short, then the record chunk one byte short.
  add("bad-chunks", Input().u8(1)
      .entry(true, 1).subfile(kDialogue).entry(false, 1).subfile(kDialogue)
      .patch(3, 0, 0).u8(0).value(1, 3)
      .patch(3, 1, 0).u8(8).value(1, 99));
  // A region word equal to the subfile size, and one more pointer to the text.
  add("pointer-at-the-end", Input().u8(0)
      .entry(false, 1).subfile({"\x02" "ab"}, 0, "\x01\x02\x03\x04")
      .patch(4, 0, 0).u8(3).value(4, 0)
      .patch(4, 0, 0).u8(4).value(7, 0));
  // The file ends inside the text region of the first subfile.
  add("cut-in-search", Input().u8(0).entry(true, 2).subfile(kDialogue).subfile(kDialogue)
      .patch(6, 0, 0).u32(528708));
  add("short-header", Input().u8(0).entry(true, 0).patch(6, 0, 0).u32(1000));
  // Subfile 2 starts at entry offset + w10, and w10 + w11 wraps negative: it
  // passes the size test, and its offset wraps negative too.
  add("wrapping-subfile", Input().u8(0).entry(true, 2).subfile(kDialogue).subfile(kDialogue)
      .patch(1, 0, 0).u8(10).value(13, 8)
      .patch(1, 0, 0).u8(11).value(2, 0));
  add("entry-past-the-end", Input().u8(1).entry(true, 1).subfile(kDialogue).entry(false, 0)
      .patch(0, 0, 0).u16(4).value(12, 8)
      .patch(0, 0, 0).u16(5).value(8, 1));
  add("reads-fail", Input().u8(2).u16(0).u32(528800)
      .entry(true, 2).subfile(kDialogue).subfile(kDialogue));
  add("cut-while-reading", Input().u8(4).u16(1).u32(528800)
      .entry(true, 2).subfile(kDialogue).subfile(kDialogue));
  add("rewritten-while-reading", Input().u8(6).u16(1).u32(528700)
      .entry(false, 1).subfile(kDialogue));
  add("memory-limit", Input().u8(8).u16(25).entry(true, 2).subfile(kDialogue).subfile(kDialogue));
  // A text table followed by 512 KiB of noise, and 512 KiB whose every region word
  // points to a random word: the pointers jump all over the subfile.
  add("noisy-large", Input().u8(16).shaped(2 | 3 << 2, 31, 1).entry(false, 1).subfile(kDialogue));
  add("scattered-large", Input().u8(16).shaped(1, 15, 2).entry(true, 1).subfile(kDialogue));
  // The same shapes larger than the text-memory limit, searched in windows;
  // the scattered one has more texts than the limit allows.
  add("noisy-in-windows", Input().u8(24).u16(65535).shaped(2 | 1 << 2, 15, 3)
      .entry(true, 1).subfile(kDialogue));
  add("scattered-in-windows", Input().u8(24).u16(65535).shaped(3, 15, 4)
      .entry(false, 1).subfile(kDialogue));
  // clang-format on
  return seeds;
}

}  // namespace wad::fuzz
