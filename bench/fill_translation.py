#!/usr/bin/python3
"""Fills every message of a template with its own text longer by half.

    bench/fill_translation.py TEMPLATE.pot OUT.po [LEAVE]

LEAVE, when given, is a file of `wadtexts --plan` errors: the contexts they name
(texts that cannot move, as a pointer word is also read as a text) are left
untranslated.

The added half is the start of the text itself, cut before a "[$XX]" or
"$XX" it would split, so that the translation reads back as the text does; a
translation of the benchmark's texts (10 to 200 bytes) stays under the 1024
bytes a scan reads. The header is kept as it is.
"""
import re
import sys

TOKEN = re.compile(r"\[\$[0-9A-Fa-f]{2}\]|\$[0-9A-F]{2}|\\.|.", re.S)


def longer(escaped):
    """`escaped` (a PO string's contents) and the first half of its tokens."""
    tokens = TOKEN.findall(escaped)
    half = tokens[: len(tokens) // 2]
    return escaped + "".join(half)


def main():
    source, target = sys.argv[1], sys.argv[2]
    leave = set()
    if len(sys.argv) > 3:
        with open(sys.argv[3], encoding="utf-8") as f:
            leave = set(re.findall(r'context "([^"]+)"', f.read()))
    context = None
    with open(source, encoding="utf-8") as f:
        lines = f.read().split("\n")
    out, i = [], 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("msgctxt "):
            context = line[len('msgctxt "'):-1]
        if line.startswith("msgid ") and line != 'msgid ""' or (
                line == 'msgid ""' and i + 1 < len(lines) and lines[i + 1].startswith('"')
                and out and out[-1].startswith("msgctxt")):
            pieces = [line[len("msgid "):]]
            i += 1
            while i < len(lines) and lines[i].startswith('"'):
                pieces.append(lines[i])
                i += 1
            text = "".join(p[1:-1] for p in pieces)
            out.append(line)
            out.extend(pieces[1:])
            assert lines[i] == 'msgstr ""', lines[i]
            out.append('msgstr "%s"' % ("" if context in leave else longer(text)))
            i += 1
            continue
        out.append(line)
        i += 1
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
