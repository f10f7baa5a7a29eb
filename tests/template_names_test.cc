// Templates that do not move: contexts and names from the archive's file name,
// whatever path was typed; one template per archive with -o DIR/; the
// archive's SHA-256 in the header and the warning when a translation meets
// another archive; a template whose scan did not complete says so at its end.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "output.h"
#include "po_writer.h"
#include "run_program.h"
#include "temp_files.h"

namespace wad {
namespace {

using testing::ProgramResult;
using testing::runProgram;

build::Archive archiveOf(std::vector<std::string> texts) {
  build::SubfilePlan plan;
  plan.texts = std::move(texts);
  return build::buildArchive({{1, true, {plan}}});
}

std::string contents(const std::string& path) {
  const std::vector<uint8_t> bytes = testing::readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

ProgramResult dump(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {WADTEXTS_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv);
}

bool haveGettext() {
  for (const char* tool : {"/usr/bin/msginit", "/usr/bin/msgmerge", "/usr/bin/msgattrib",
                           "/usr/bin/msgfmt", "/usr/bin/msgcat"})
    if (!std::filesystem::exists(tool)) return false;
  return true;
}

class TemplateNames : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.file("a"));
    std::filesystem::create_directories(dir.file("b"));
    for (const char* folder : {"a", "b"})
      ASSERT_TRUE(game.writeTo(dir.file(std::string(folder) + "/game.wad")));
    ASSERT_TRUE(other.writeTo(dir.file("other.wad")));
  }
  const testing::TempDir dir;
  const build::Archive game = archiveOf({"\x01Hello", "\x01Go on", "\x01Quit"});
  const build::Archive other = archiveOf({"\x01Other", "\x01Hello"});
};

// The path typed changes nothing in PO or CSV: contexts, references and the
// header name the file.
TEST_F(TemplateNames, TheFolderTypedChangesNothing) {
  for (const char* form : {"--po", "--csv"}) {
    SCOPED_TRACE(form);
    const ProgramResult a = dump({form, dir.file("a/game.wad"), dir.file("other.wad")});
    const ProgramResult b = dump({form, dir.file("b/game.wad"), dir.file("other.wad")});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.out.find(dir.path().string()), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("game.wad:1_1:0"), std::string::npos) << a.out;
  }
}

// Two archives with one file name would give two texts one context; in -o
// DIR/, two templates one name.
TEST_F(TemplateNames, ArchivesWithOneNameAreRefused) {
  ASSERT_TRUE(other.writeTo(dir.file("game.dat")));
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--po", dir.file("a/game.wad"), dir.file("b/game.wad")},
       "wadtexts: --po: " + dir.file("a/game.wad") + " and " + dir.file("b/game.wad") +
           " have one name; each text must have one context\n"},
      {{"--csv", "-o", dir.file("out") + "/", dir.file("a/game.wad"), dir.file("game.dat")},
       "wadtexts: --csv: " + dir.file("a/game.wad") + " and " + dir.file("game.dat") +
           " have one name; each text must have one context\n"},
      {{"--json", "-o", dir.file("out") + "/", dir.file("a/game.wad")},
       "wadtexts: -o " + dir.file("out") +
           "/ writes one template per archive: it needs --po or "
           "--csv\n"},
  };
  for (const Case& c : cases) {
    const ProgramResult r = dump(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, c.error + "Try 'wadtexts --help'\n");
  }
  // One file name, one template: the same archive by one name twice is refused
  // too, and with -o DIR/ two archives whose file names differ are not.
  std::filesystem::create_directories(dir.file("out"));
  const ProgramResult r =
      dump({"--csv", "-o", dir.file("out") + "/", dir.file("a/game.wad"), dir.file("other.wad")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// -o DIR/ writes each archive's template as that archive alone gives it, so
// adding an archive to the command turns no translation fuzzy under msgmerge.
TEST_F(TemplateNames, OneTemplatePerArchiveKeepsATranslatorsWork) {
  if (!haveGettext()) GTEST_SKIP() << "gettext is missing";
  const std::string alone = dir.file("alone.pot"), ru = dir.file("ru.po"),
                    out = dir.file("templates") + "/";
  std::filesystem::create_directories(out);
  ASSERT_EQ(dump({"--po", "-o", alone, dir.file("a/game.wad")}).exitCode, 0);
  ASSERT_EQ(dump({"--po", "-o", out, dir.file("a/game.wad"), dir.file("other.wad")}).exitCode, 0);
  ASSERT_EQ(dump({"--csv", "-o", out, dir.file("other.wad")}).exitCode, 0);
  EXPECT_EQ(contents(out + "game.pot"), contents(alone));
  EXPECT_NE(contents(out + "other.pot").find("msgctxt \"1_1:0\"\nmsgid \"Other\""),
            std::string::npos);
  EXPECT_NE(contents(out + "other.csv").find("\"Other\""), std::string::npos);

  // A translation of the template alone, merged with the folder's template
  // and with a template of both archives in one file.
  ASSERT_EQ(runProgram({"/usr/bin/msginit", "--no-translator", "-l", "ru", "-i", alone, "-o", ru})
                .exitCode,
            0);
  std::string po = contents(ru) + "\n";  // each message then ends in a blank line
  for (size_t at = 0; (at = po.find("msgstr \"\"\n\n", at)) != std::string::npos;)
    po.replace(at, 9, "msgstr \"x\"");
  ASSERT_TRUE(testing::writeFile(ru, std::vector<uint8_t>(po.begin(), po.end())));
  const std::string merged = dir.file("merged.po");
  const ProgramResult merge =
      runProgram({"/usr/bin/msgmerge", "--quiet", "-o", merged, ru, out + "game.pot"});
  ASSERT_EQ(merge.exitCode, 0) << merge.err;
  const ProgramResult fuzzy =
      runProgram({"/usr/bin/msgattrib", "--only-fuzzy", "--no-obsolete", merged});
  EXPECT_EQ(fuzzy.out, "") << fuzzy.out;
  const ProgramResult stats =
      runProgram({"/usr/bin/msgfmt", "--statistics", "-o", "/dev/null", merged});
  EXPECT_NE(stats.err.find("3 translated messages."), std::string::npos) << stats.err;
}

// A template of one archive names its SHA-256; --apply of it to another
// archive warns with both hashes and goes on. A file of several archives names
// none.
TEST_F(TemplateNames, TheArchivesHashIsInTheHeaderAndChecked) {
  const std::vector<uint8_t> bytes = testing::readFile(dir.file("a/game.wad"));
  const std::string hash =
      QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                               QCryptographicHash::Sha256)
          .toHex()
          .toStdString();
  const std::string pot = dir.file("game.pot");
  ASSERT_EQ(dump({"--po", "-o", pot, dir.file("a/game.wad")}).exitCode, 0);
  EXPECT_NE(contents(pot).find("\"X-Wadtexts-Archive-SHA-256: " + hash + "\\n\"\n"),
            std::string::npos);
  const ProgramResult both = dump({"--po", dir.file("a/game.wad"), dir.file("other.wad")});
  EXPECT_EQ(both.out.find("X-Wadtexts-Archive-SHA-256"), std::string::npos);

  // The same texts with a byte more at the end: another archive.
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  const std::string changed = dir.file("changed.wad");
  ASSERT_TRUE(testing::writeFile(changed, longer));
  std::string po = contents(pot);
  po.replace(po.find("msgid \"Quit\"\nmsgstr \"\""), 24, "msgid \"Quit\"\nmsgstr \"Exit\"");
  const std::string ru = dir.file("ru.po");
  ASSERT_TRUE(testing::writeFile(ru, std::vector<uint8_t>(po.begin(), po.end())));
  for (const std::string& archive : {dir.file("a/game.wad"), changed}) {
    const ProgramResult plan = dump({"--apply", ru, "--plan", archive});
    EXPECT_EQ(plan.exitCode, 0) << plan.err;
    const bool warned = plan.err.find(
                            "wadtexts: warning: the file was made from an archive "
                            "whose SHA-256 is " +
                            hash + "; this one's is ") != std::string::npos;
    EXPECT_EQ(warned, archive == changed) << plan.err;
  }
}

// A scan that did not complete leaves a comment at the template's end naming
// what it did not search; msgfmt --check still accepts the file.
TEST(TemplateNotWhole, SaysSoAtItsEndAndStaysAPoFile) {
  const std::optional<text::CodePage> page = [] {
    std::string error;
    return text::codePageNamed("windows-1251", error);
  }();
  ASSERT_TRUE(page);
  const std::string names[] = {"game.wad"};
  const ScanResults nothing;  // no row reached
  std::string written;
  {
    const testing::TempDir dir;
    const std::string path = dir.file("cut.pot");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    {
      exporting::Output out(file);
      exporting::PoWriter writer(names, *page, out);
      const size_t header = out.buffer().size();
      writer.endArchive(nothing, names[0], {ScanOutcome::kComplete, ""});
      EXPECT_EQ(out.buffer().size(), header);  // a whole scan: nothing to say
      writer.endArchive(nothing, names[0], {ScanOutcome::kCancelled, "Scan cancelled"});
    }
    std::fclose(file);
    written = contents(path);
    if (std::filesystem::exists("/usr/bin/msgfmt")) {
      const ProgramResult check =
          runProgram({"/usr/bin/msgfmt", "--check", "-o", "/dev/null", path});
      EXPECT_EQ(check.exitCode, 0) << check.err;
    }
  }
  EXPECT_TRUE(written.ends_with(
      "\n\n# Not whole: the scan of game.wad ended early (Scan cancelled); not searched: entries "
      "1-256.\n"))
      << written;
  EXPECT_EQ(written.find("# Not whole"), written.rfind("# Not whole"));
}

}  // namespace
}  // namespace wad
