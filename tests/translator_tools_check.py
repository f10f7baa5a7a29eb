#!/usr/bin/python3
"""Reads the dumper's PO and CSV output back with the programs translators use.

For one archive or several and a code page: the texts that --json gives (body,
or the escaped form when the body is empty) must come back exactly, in order,
with their context, location and room, from one PO file with one header and one
CSV file with one header row, read by
  - gettext: msgfmt --check accepts the PO file; msgexec reads it, and the file
    msgcat writes from it, to the same strings;
  - translate-toolkit's PO reader (the one Weblate uses);
  - Python's csv module and translate-toolkit's CSV reader on the CSV file;
  - a translator's round trips: CSV with translations filled in -> csv2po with
    the template -> a PO file msgfmt accepts, each translation on its message;
    po2csv of the template -> csv2po -> the same strings.
Prints every difference and exits 1 when there is one.
"""
import argparse
import csv
import json
import os
import re
import subprocess
import sys

from translate.storage import csvl10n, po

COLUMNS = ["location", "source", "target", "id", "fuzzy", "context",
           "translator_comments", "developer_comments"]
failures = []
PLACEHOLDERS = 'placeholders:r"\\[\\$[0-9A-F]{2}\\]"'
flagged = set()  # contexts of the bodies that hold "[$XX]"


def check(what, got, expected):
    if got != expected:
        if isinstance(got, list) and isinstance(expected, list) and len(got) == len(expected):
            k = next(k for k in range(len(got)) if got[k] != expected[k])
            what, got, expected = "%s, item %d" % (what, k), got[k], expected[k]
        failures.append("%s:\n  got      %r\n  expected %r" % (what, got, expected))


def run(*command):
    result = subprocess.run(command, capture_output=True)
    if result.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(command), result.returncode,
                                         result.stderr.decode(errors="replace")))
    return result


def warnings(result):
    """What a gettext tool said on standard error of the messages: its notes on
    a template's untouched header fields and the file it made left out."""
    lines = result.stderr.decode(errors="replace").splitlines()
    return [l for l in lines if "still has the initial default value" not in l
            and not l.startswith("Created ")]


def expected_texts(args):
    """(context, source, location, room) of every text, from --json.

    With several archives each context starts with the archive's file name, so
    that contexts stay unique across archives, and each location names its
    archive's file (whatever folder it was given in)."""
    out = run(args.wadtexts, "--json", *encoding_args(args.encoding), *args.archive).stdout
    offsets, texts = {}, []
    archive = os.path.basename(args.archive[0])
    prefix = ""
    for line in out.decode("utf-8").splitlines():
        o = json.loads(line)
        if o["type"] == "archive":
            archive = os.path.basename(o["path"])
            prefix = archive + ":"
        elif o["type"] == "subfile":
            offsets[(o["entry"], o["subfile"])] = o["offset"]
        elif o["type"] == "text":
            # The escaped form has one "$XX" or one character per byte.
            length = len(re.sub(r"\$[0-9A-F]{2}", "x", o["escaped"]))
            first = re.match(r"\$([0-9A-F]{2})|.", o["escaped"])
            body_offset = int(first.group(1), 16) if first.group(1) else ord(first.group(0))
            room = length - body_offset if o["body"] else length
            if o["body"]:
                data = escaped_bytes(o["escaped"])[body_offset:]
                source = translators_body(o["body"], data, args.encoding)
                if "[$" in source:
                    flagged.add("%s%d_%d:%d" % (prefix, o["entry"], o["subfile"], o["index"]))
            else:
                source = o["escaped"]
            position = offsets[(o["entry"], o["subfile"])] + o["textOffset"]
            texts.append(("%s%d_%d:%d" % (prefix, o["entry"], o["subfile"], o["index"]), source,
                          "%s:%d" % (archive, position), room))
    return texts


def escaped_bytes(escaped):
    """The bytes of an escaped form: "$XX" or one printable ASCII character each."""
    return bytes(int(m.group(1), 16) if m.group(1) else ord(m.group(0))
                 for m in re.finditer(r"\$([0-9A-F]{2})|.", escaped, re.S))


def decoded_characters(body, data, encoding):
    """(character, its bytes) for each character of a JSON body, where a byte
    the code page cannot map ("$XX" in JSON) is None."""
    codecs = {"windows-1251": ["cp1251"], "UTF-8": ["utf-8"],
              "Shift_JIS": ["shift_jis", "cp932"]}[encoding]  # cp932: the user-defined rows
    out, i, j = [], 0, 0
    while j < len(body):
        c = body[j]
        encoded = None
        for codec in codecs:
            try:
                encoded = c.encode(codec)
                break
            except UnicodeEncodeError:
                pass
        if encoded is not None and data[i:i + len(encoded)] == encoded and not (
                c == "$" and data[i] != 0x24):
            out.append((c, encoded))
            i, j = i + len(encoded), j + 1
        elif body[j:j + 3] == "$%02X" % data[i]:
            out.append((None, data[i:i + 1]))
            i, j = i + 1, j + 3
        else:
            # A character that Python's code page maps otherwise or not at all
            # (a C1 control in cp1251, 0x7F as U+001A in Shift_JIS): as many
            # bytes as Python decodes into one character there.
            length = 1
            for codec in codecs:
                try:
                    if len(data[i:i + 2].decode(codec)) == 1:
                        length = 2
                except UnicodeDecodeError:
                    pass
            out.append((c, data[i:i + length]))
            i, j = i + length, j + 1
    return out


def translators_body(body, data, encoding):
    """A body as PO and CSV write it: every byte that is not a printable
    character (C0 controls but line break and tab, DEL, C1 controls, a byte the
    code page cannot map) is "[$XX]", and so is a "[" that starts "[$XX]"."""
    if encoding.endswith(".tbl"):
        return body  # a table writes its own "[$XX]"
    characters = decoded_characters(body, data, encoding)
    text = "".join(c or "\0" for c, _ in characters)
    out = []
    for k, (c, raw) in enumerate(characters):
        control = c is None or (ord(c) < 0x20 and c not in "\n\t") or 0x7F <= ord(c) <= 0x9F
        if control or re.match(r"\[\$[0-9A-Fa-f]{2}\]", text[k:]):
            out.append("".join("[$%02X]" % b for b in raw))
        else:
            out.append(c)
    return "".join(out)


def encoding_args(encoding):
    """A code page by its name, or a table file (.tbl) by its path."""
    return ["--table" if encoding.endswith(".tbl") else "--encoding", encoding]


def gettext_headers(path):
    """The number of header entries (an empty msgid without a context)."""
    out = run("msgexec", "-i", path, "/bin/sh", "-c",
              'test -n "$MSGEXEC_MSGID$MSGEXEC_MSGCTXT" || echo header').stdout
    return out.decode().count("header")


def gettext_reading(path):
    """(context, msgid) of every message as gettext's own reader sees them."""
    out = run("msgexec", "-i", path, "/usr/bin/env", "-0").stdout
    messages, current = [], {}
    for item in out.split(b"\0")[:-1]:
        name, _, value = item.partition(b"=")
        if name in current:
            messages.append(current)
            current = {}
        current[name] = value.decode("utf-8")
    messages.append(current)
    return [(m.get(b"MSGEXEC_MSGCTXT"), m[b"MSGEXEC_MSGID"]) for m in messages
            if m.get(b"MSGEXEC_MSGID")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wadtexts", required=True)
    parser.add_argument("--archive", required=True, action="append",
                        help="an archive; several give one PO and one CSV file for all")
    parser.add_argument("--encoding", required=True,
                        help="a code page, or the path of a table file (.tbl)")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    texts = expected_texts(args)
    pairs = [(c, s) for c, s, _, _ in texts]
    if len(set(c for c, _ in pairs)) != len(pairs):
        failures.append("contexts are not unique")

    # The template, through gettext.
    pot = os.path.join(args.work, "texts.pot")
    run(args.wadtexts, "--po", *encoding_args(args.encoding), "-o", pot, *args.archive)
    check("msgfmt --check's warnings", warnings(run("msgfmt", "--check", "-o", os.devnull, pot)), [])
    check("header entries (gettext)", gettext_headers(pot), 1)
    check("msgexec on the template", gettext_reading(pot), pairs)
    catted = os.path.join(args.work, "catted.pot")
    check("msgcat's warnings", warnings(run("msgcat", "-o", catted, pot)), [])
    check("msgexec on msgcat's copy", gettext_reading(catted), pairs)
    started = os.path.join(args.work, "ru.po")
    check("msginit's warnings", warnings(run("msginit", "--no-translator", "-l", "ru", "-i", pot,
                                             "-o", started)), [])
    merged = os.path.join(args.work, "merged.po")
    check("msgmerge's warnings", warnings(run("msgmerge", "--quiet", "-o", merged, started, pot)),
          [])
    check("msgexec on msgmerge's file", gettext_reading(merged), pairs)

    # The template, through translate-toolkit.
    with open(pot, "rb") as f:
        store = po.pofile(f.read())
    units = [u for u in store.units if not u.isheader()]
    check("header entries (translate-toolkit)", len([u for u in store.units if u.isheader()]), 1)
    check("translate-toolkit's PO reader", [(u.getcontext(), u.source) for u in units], pairs)
    check("references", [u.getlocations() for u in units], [[loc] for _, _, loc, _ in texts])
    for unit, (context, source, _, room) in zip(units, texts):
        flags = "".join(unit.typecomments)
        limit = int(re.search(r"max-length:(\d+)", flags).group(1))
        check("room of %s" % context, limit, room)
        check("placeholder flag of %s" % context, PLACEHOLDERS in flags, context in flagged)
        notes = unit.getnotes("developer")
        if not notes.startswith("pointer ") or "\nescaped: " not in notes:
            failures.append("notes of %s: %r" % (context, notes))

    # The CSV file, through Python's csv module.
    table = os.path.join(args.work, "texts.csv")
    run(args.wadtexts, "--csv", *encoding_args(args.encoding), "-o", table, *args.archive)
    with open(table, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    check("CSV header", rows[0], COLUMNS)
    check("CSV header rows", len([r for r in rows if r == COLUMNS]), 1)
    check("CSV rows (python csv)", [(r[5], r[1], r[0]) for r in rows[1:]],
          [(c, s, loc) for c, s, loc, _ in texts])
    check("CSV row widths", set(len(r) for r in rows), {len(COLUMNS)})
    check("CSV developer comments", [r[7] for r in rows[1:]],
          [u.getnotes("developer") for u in units])

    # The CSV file, through translate-toolkit.
    with open(table, "rb") as f:
        csvstore = csvl10n.csvfile(f)
    check("translate-toolkit's CSV reader",
          [(u.getcontext(), u.source, u.getlocations()[0]) for u in csvstore.units],
          [(c, s, loc) for c, s, loc, _ in texts])

    # A translator fills in the CSV; csv2po puts each translation on its message.
    translated = os.path.join(args.work, "translated.csv")
    with open(translated, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, quoting=csv.QUOTE_ALL)
        writer.writerow(rows[0])
        for r in rows[1:]:
            writer.writerow(r[:2] + [r[1].swapcase()] + r[3:])
    translated_po = os.path.join(args.work, "translated.po")
    run("csv2po", "--progress=none", "-t", pot, translated, translated_po)
    run("msgfmt", "--check", "-o", os.devnull, translated_po)
    with open(translated_po, "rb") as f:
        back = [u for u in po.pofile(f.read()).units if not u.isheader()]
    check("csv2po's messages", [(u.getcontext(), u.source) for u in back], pairs)
    check("csv2po's translations", [u.target for u in back], [s.swapcase() for _, s in pairs])

    # po2csv of the template and back.
    template_po = os.path.join(args.work, "template.po")
    with open(pot, "rb") as src, open(template_po, "wb") as dst:
        dst.write(src.read())
    again_csv = os.path.join(args.work, "again.csv")
    again_po = os.path.join(args.work, "again.po")
    run("po2csv", "--progress=none", template_po, again_csv)
    run("csv2po", "--progress=none", "-t", pot, again_csv, again_po)
    with open(again_po, "rb") as f:
        again = [u for u in po.pofile(f.read()).units if not u.isheader()]
    check("po2csv then csv2po", [(u.getcontext(), u.source) for u in again], pairs)

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
