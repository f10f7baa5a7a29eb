// The dumper with --table: a character table decodes the bodies in every form.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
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
  ProgramResult dump(std::vector<std::string> args) const {
    args.insert(args.begin(), WADTEXTS_BIN);
    args.push_back(archive_);
    return testing::runProgram(args);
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

}  // namespace
}  // namespace wad
