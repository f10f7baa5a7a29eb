// The dumper with --table: a character table decodes the bodies in every form,
// and --apply spells a translation made with it back through it.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "run_program.h"
#include "temp_files.h"

namespace wad {
namespace {

using build::SubfilePlan;
using testing::ProgramResult;

constexpr char kTable[] =
    "# a game's own encoding\n"
    "41=A\n"
    "42=B\n"
    "8140=\xE3\x81\x82\n"  // あ
    "$F0=[color],%2X\n"
    "/FF=[end]\\n\n";

class TableDumper : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first byte, 1, says that the body starts at the next one.
    build::buildArchive({{1,
                          true,
                          {SubfilePlan{{"\x01"
                                        "AB\x81\x40\xF0\x0A\x99\xFF",
                                        "\x01"
                                        "BA"},
                                       {},
                                       0,
                                       {}}}}})
        .writeTo(archive_);
    write(table_, kTable);
  }
  static void write(const std::string& path, const std::string& contents) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contents.data(), qint64(contents.size()));
  }
  ProgramResult dump(std::vector<std::string> args, const std::string& archive = {}) const {
    args.insert(args.begin(), WADTEXTS_BIN);
    args.push_back(archive.empty() ? archive_ : archive);
    return testing::runProgram(args);
  }
  // The PO template made with the table, the translation of `context` filled in.
  std::string filledTemplate(const std::string& context, const std::string& translation) const {
    std::string po = dump({"--po", "--table", table_}).out;
    const size_t at = po.find("msgstr \"\"", po.find("msgctxt \"" + context + "\""));
    EXPECT_NE(at, std::string::npos) << po;
    if (at != std::string::npos) po.replace(at, 9, "msgstr \"" + translation + "\"");
    return po;
  }

  testing::TempDir dir_;
  std::string archive_ = dir_.file("game.wad");
  std::string table_ = dir_.file("game.tbl");
};

// The body of the first text in each form: "ABあ[color,$0A][$99][end]" and
// the end token's line break.
TEST_F(TableDumper, DecodesTheBodiesInEveryForm) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"--body"}, "\tAB\xE3\x81\x82[color,$0A][$99][end]\\n\n"},
      {{"--json"}, "\"body\":\"AB\xE3\x81\x82[color,$0A][$99][end]\\n\""},
      // The whole text; the layout's line break has no byte of its own.
      {{"--decoded"}, "\t[$01]AB\xE3\x81\x82[color,$0A][$99][end]\n"},
      {{"--json", "--decoded"}, "\"decoded\":\"[$01]AB\xE3\x81\x82[color,$0A][$99][end]\""},
      {{"--po"}, "msgid \"\"\n\"AB\xE3\x81\x82[color,$0A][$99][end]\\n\"\n"},
      {{"--csv"}, "\"AB\xE3\x81\x82[color,$0A][$99][end]\n\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--table", table_});
    const ProgramResult r = dump(args);
    ASSERT_EQ(r.exitCode, 0) << c.args[0] << ": " << r.err;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args[0] << "\n" << r.out;
    EXPECT_NE(r.out.find("BA"), std::string::npos) << c.args[0] << "\n" << r.out;
  }
}

TEST_F(TableDumper, FindMatchesTheDecodedForm) {
  for (const char* find : {"[color,$0a]", "\xE3\x81\x82", "[$01]ab"}) {
    const ProgramResult r = dump({"--find", find, "--table", table_});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("2 texts, 1 found"), std::string::npos) << find << "\n" << r.out;
    EXPECT_NE(r.out.find("\t$01AB$81@$F0$0A$99$FF\n"), std::string::npos) << find << "\n" << r.out;
  }
}

TEST_F(TableDumper, PoHeaderNamesTheTableAndItsHash) {
  const ProgramResult r = dump({"--po", "--table", table_});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string hash = QCryptographicHash::hash(QByteArray(kTable), QCryptographicHash::Sha256)
                               .toHex()
                               .toStdString();
  EXPECT_NE(r.out.find("\"X-Wadtexts-Table: game.tbl\\n\"\n\"X-Wadtexts-Table-SHA256: " + hash +
                       "\\n\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("X-Wadtexts-Code-Page"), std::string::npos) << r.out;
}

TEST_F(TableDumper, ATableThatDoesNotReadOrWithACodePageIsAUsageError) {
  const std::string bad = dir_.file("bad.tbl");
  write(bad, "41=A\n41=B\n");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--table", bad}, "wadtexts: bad.tbl:2: the same hex 41 as line 1\n"},
      {{"--table", dir_.file("none.tbl")}, "wadtexts: cannot read table file "},
      {{"--table", table_, "--encoding", "cp1251"},
       "wadtexts: --encoding and --table do not go together"},
      {{"--table="}, "wadtexts: --table needs a table file"},
  };
  for (const Case& c : cases) {
    const ProgramResult r = dump(c.args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(TableDumper, TheOlderDialectIsReadWithAWarningNamingTheLine) {
  const std::string old = dir_.file("old.tbl");
  write(old, "41=A\n/FF\n");
  const ProgramResult r = dump({"--body", "--table", old});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.rfind("wadtexts: warning: old.tbl:2: ", 0), 0u) << r.err;
  EXPECT_NE(r.out.find("\tA[$42][$81][$40][$F0][$0A][$99][end]\n"), std::string::npos) << r.out;
}

// The round trip: the template made with the table, filled in, applied with
// it, and the new archive dumped with it again. The translation is spelled in
// the fewest bytes: characters, a raw byte, a control code with its parameter,
// and the end token whose line break is only the layout's.
TEST_F(TableDumper, ApplySpellsTheTranslationsThroughTheTable) {
  const std::string po = dir_.file("game.po"), out = dir_.file("new.wad");
  write(po, filledTemplate("1_1:0", "BA\xE3\x81\x82[color,$07][$99][end]\\n"));
  const ProgramResult applied = dump({"--apply", po, "--table", table_, "-o", out});
  ASSERT_EQ(applied.exitCode, 0) << applied.err;
  const ProgramResult r = dump({"--json", "--table", table_}, out);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"body\":\"BA\xE3\x81\x82[color,$07][$99][end]\\n\""), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"body\":\"BA\""), std::string::npos) << r.out;
  // Eight bytes as before, in place: $01 B A $81@ $F0 $07 $99 $FF.
  const ProgramResult escaped = dump({"--json"}, out);
  EXPECT_NE(escaped.out.find("\"escaped\":\"$01BA$81@$F0$07$99$FF\""), std::string::npos)
      << escaped.out;
}

// A file made with a table goes back only with that table, by its hash; a
// file made with a code page not with a table; and text the table cannot
// spell is named with its context and place.
TEST_F(TableDumper, ApplyRefusesAnotherTableOrNone) {
  const std::string hash = QCryptographicHash::hash(QByteArray(kTable), QCryptographicHash::Sha256)
                               .toHex()
                               .toStdString();
  const std::string other = dir_.file("other.tbl"), po = dir_.file("game.po"),
                    poWithCodePage = dir_.file("cp.po");
  write(other, std::string(kTable) + "43=C\n");
  write(po, filledTemplate("1_1:1", "AB"));
  write(poWithCodePage, dump({"--po"}).out);
  const std::string made = "game.po was made with the table game.tbl (SHA-256 " + hash + ")";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--apply", po}, made + "; give that table with --table"},
      {{"--apply", po, "--encoding", "cp1251"}, made + "; give that table with --table"},
      {{"--apply", po, "--table", other}, made + ", not with other.tbl (SHA-256 "},
      {{"--apply", poWithCodePage, "--table", table_},
       "cp.po was made with the code page windows-1251, not with a table"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", dir_.file("new.wad")});
    const ProgramResult r = dump(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.file("new.wad")));
  }
  write(po, filledTemplate("1_1:1", "ACB"));
  const ProgramResult r = dump({"--apply", po, "--table", table_, "--plan"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("context \"1_1:1\" (line "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("): table \"game.tbl\" has no entry that spells \"C\" (U+0043) at character 2"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace wad
