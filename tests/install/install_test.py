#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks what a person gets:
exactly the programs and their files, a valid desktop entry, a manual page that
renders cleanly and documents every option, and programs that run from there.

Usage: install_test.py --cmake CMAKE --build DIR --source DIR --version X.Y.Z
                       --gui ON|OFF --make-sample PROGRAM [unittest arguments]
"""
import argparse
import gzip
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

ARGS = None

PROGRAM_FILES = {"bin/wadtexts", "share/man/man1/wadtexts.1.gz",
                 "share/doc/wadtexts/README.md", "share/doc/wadtexts/LICENSE"}
WINDOW_FILES = {"bin/wadtexts-gui", "share/applications/wadtexts.desktop",
                "share/icons/hicolor/scalable/apps/wadtexts.svg",
                "share/man/man1/wadtexts-gui.1.gz"}


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=120, **kwargs)


def installed_files(prefix):
    """Every file and link under prefix, as paths relative to it."""
    found = set()
    for folder, _, names in os.walk(prefix):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), prefix))
    return found


def desktop_entry(path):
    """The keys of the [Desktop Entry] group."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                keys[key] = value
    return keys


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="wadtexts-install-")
        cls.prefix = os.path.join(cls.work, "prefix")
        result = run([ARGS.cmake, "--install", ARGS.build, "--prefix", cls.prefix])
        if result.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + result.stdout + result.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def test_exactly_the_programs_and_their_files(self):
        expected = PROGRAM_FILES | (WINDOW_FILES if ARGS.gui else set())
        self.assertEqual(installed_files(self.prefix), expected)
        for program in [p for p in expected if p.startswith("bin/")]:
            mode = os.stat(self.path(program)).st_mode
            self.assertTrue(mode & stat.S_IXOTH, program)
        with open(self.path("share/doc/wadtexts/LICENSE"), encoding="utf-8") as f:
            self.assertIn("MIT License", f.read())
        if ARGS.gui:
            # The window's manual page is the dumper's, by a link beside it.
            page = self.path("share/man/man1/wadtexts-gui.1.gz")
            self.assertEqual(os.readlink(page), "wadtexts.1.gz")
            self.assertTrue(os.path.isfile(page))

    def test_version_from_the_prefix(self):
        result = run([self.path("bin/wadtexts"), "--version"], cwd=self.work)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertRegex(result.stdout,
                         r"^wadtexts " + re.escape(ARGS.version) + r"( \(commit [^)\s]+\))?\n$")

    def test_json_on_the_sample_from_the_prefix(self):
        sample = os.path.join(self.work, "sample.wad")
        made = run([ARGS.make_sample, sample])
        self.assertEqual(made.returncode, 0, made.stderr)
        result = run([self.path("bin/wadtexts"), "--json", sample], cwd=self.work)
        self.assertEqual(result.returncode, 0, result.stderr)
        objects = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(objects[-1], {"type": "outcome", "outcome": "complete"})
        types = {o["type"] for o in objects[:-1]}
        self.assertEqual(types, {"entry", "subfile", "text"})
        # The installed program gives what the built one gives.
        built = run([os.path.join(ARGS.build, "cli", "wadtexts"), "--json", sample])
        self.assertEqual(result.stdout, built.stdout)

    def test_manual_page_is_the_project_page_compressed(self):
        with gzip.open(self.path("share/man/man1/wadtexts.1.gz"), "rt", encoding="utf-8") as f:
            installed = f.read()
        with open(os.path.join(ARGS.source, "doc", "wadtexts.1"), encoding="utf-8") as f:
            self.assertEqual(installed, f.read())

    def test_desktop_entry_opens_wad_files_in_the_window(self):
        if not ARGS.gui:
            self.skipTest("built without the window")
        entry_path = self.path("share/applications/wadtexts.desktop")
        entry = desktop_entry(entry_path)
        self.assertEqual(entry["Exec"], "wadtexts-gui %f")
        self.assertTrue(os.path.isfile(self.path("bin/" + entry["TryExec"])))
        self.assertTrue(os.path.isfile(
            self.path("share/icons/hicolor/scalable/apps/%s.svg" % entry["Icon"])))
        icon = ElementTree.parse(self.path("share/icons/hicolor/scalable/apps/wadtexts.svg"))
        self.assertEqual(icon.getroot().tag, "{http://www.w3.org/2000/svg}svg")
        # "Open with" offers the window for the type the desktop gives *.wad files.
        globs = "/usr/share/mime/globs2"
        if os.path.exists(globs):
            with open(globs, encoding="utf-8") as f:
                wad_types = [line.split(":") for line in f if line.strip().endswith(":*.wad")]
            if wad_types:
                best = max(wad_types, key=lambda t: int(t[0]))[1]
                self.assertIn(best, entry["MimeType"].split(";"))

    def test_desktop_entry_passes_desktop_file_validate(self):
        if not ARGS.gui:
            self.skipTest("built without the window")
        validate = shutil.which("desktop-file-validate")
        if not validate:
            self.skipTest("desktop-file-validate is missing (Debian package desktop-file-utils)")
        result = run([validate, self.path("share/applications/wadtexts.desktop")])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("error", result.stdout + result.stderr)


class DocumentsTest(unittest.TestCase):
    """The manual page and the Debian changelog, as written in the tree."""

    def setUp(self):
        self.page = os.path.join(ARGS.source, "doc", "wadtexts.1")
        with open(self.page, encoding="utf-8") as f:
            self.text = f.read()

    def test_manual_page_renders_without_warnings(self):
        groff = shutil.which("groff")
        if not groff:
            self.skipTest("groff is missing (Debian package groff-base)")
        result = run([groff, "-t", "-man", "-ww", "-z", self.page])
        self.assertEqual(result.stdout + result.stderr, "")
        self.assertEqual(result.returncode, 0)
        man = shutil.which("man")
        if man:
            # As lintian reads manual pages, 80 columns wide.
            env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MANROFFSEQ="")
            result = run([man, "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", self.page],
                         env=env)
            self.assertEqual(result.stderr, "")
            self.assertEqual(result.returncode, 0)

    def test_manual_page_has_the_usual_sections(self):
        sections = re.findall(r'^\.SH "?([^"\n]+)"?$', self.text, re.M)
        self.assertEqual(sections, ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "OUTPUT FORMS",
                                    "EXIT STATUS", "EXAMPLES", "FILES", "SEE ALSO"])

    def test_manual_page_and_help_name_the_same_options(self):
        option = re.compile(r"(?<![\w-])(--[a-z][a-z-]*|-[a-zA-Z]|--)(?![\w-])")
        usage = run([os.path.join(ARGS.build, "cli", "wadtexts"), "--help"]).stdout
        # The first column of each option line: "  -q, --quiet   no progress line".
        in_help = set()
        for line in usage.splitlines():
            if line.startswith("  -"):
                in_help.update(option.findall(line[2:].split("  ")[0]))
        self.assertTrue({"--json", "-q", "-h", "--"} <= in_help, in_help)
        # The line after each .TP under OPTIONS: ".BR \-q \", \" \-\-quiet".
        options_section = self.text.split('.SH OPTIONS', 1)[1].split('.SH ', 1)[0]
        in_manual = set()
        for header in re.findall(r"^\.TP\n(.*)$", options_section, re.M):
            in_manual.update(option.findall(header.replace("\\-", "-")))
        self.assertEqual(sorted(in_help - in_manual), [],
                         "in --help but not under OPTIONS in doc/wadtexts.1")
        self.assertEqual(sorted(in_manual - in_help), [],
                         "under OPTIONS in doc/wadtexts.1 but not in --help")

    def test_debian_changelog_names_the_project_version(self):
        with open(os.path.join(ARGS.source, "dist", "changelog"), encoding="utf-8") as f:
            first = f.readline()
        self.assertRegex(first, r"^wadtexts \(" + re.escape(ARGS.version) + r"\) ",
                         "dist/changelog needs an entry for the version in CMakeLists.txt")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--gui", required=True)
    parser.add_argument("--make-sample", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.gui = ARGS.gui.upper() in ("ON", "1", "TRUE", "YES")
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
