// wadtexts --apply and --plan from the command line: every refusal leaves no
// file and the archive read as it was; a translation made with the
// translators' own tools comes back out of the new archive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "archive_builder.h"
#include "run_program.h"
#include "temp_files.h"

namespace wad {
namespace {

build::SubfilePlan withTexts(std::vector<std::string> texts) {
  build::SubfilePlan plan;
  plan.texts = std::move(texts);
  return plan;
}

// Two texts that share one second pointer (1_1:0 and 1_1:3), a short one,
// one with no body; in a second subfile, one with control bytes and a literal
// "[$41]" (written "[$1B]", "[$0D]" and "[$5B]$41]" in the template).
build::Archive gameArchive() {
  build::Archive a =
      build::buildArchive({{1,
                            true,
                            {withTexts({"\x01Hello", "\x01Go", "Quit game", "\x01Hello"}),
                             withTexts({"\x01\x1b[1mMenu\r[$41]"})}}});
  const build::SubfileLayout& l = a.entries[0].subfiles[0];
  a.setSubfileWord(0, 0, l.pointerWords[3], l.secondPointerWords[0]);
  return a;
}

std::string po(const std::string& messages) {
  return "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
         "\"X-Wadtexts-Code-Page: windows-1251\\n\"\n\n" +
         messages;
}

std::string message(const std::string& context, const std::string& id, const std::string& str) {
  return "msgctxt \"" + context + "\"\nmsgid \"" + id + "\"\nmsgstr \"" + str + "\"\n\n";
}

bool writeText(const std::string& path, const std::string& text) {
  return testing::writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

struct RefusalCase {
  const char* name;
  std::string file;               // the translation file's contents
  std::vector<std::string> args;  // before the archive; "OUT" is the output path
  int status;
  std::string reason;  // part of standard error
  const char* fileName = "ru.po";
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ApplyRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ApplyRefusal, LeavesNoFileAndTheArchiveAsItWas) {
  const RefusalCase& c = GetParam();
  const testing::TempDir dir;
  const std::string wad = dir.file("game.wad"), translation = dir.file(c.fileName);
  const build::Archive archive = gameArchive();
  ASSERT_TRUE(archive.writeTo(wad));
  ASSERT_TRUE(writeText(translation, c.file));
  std::vector<std::string> argv = {WADTEXTS_BIN, "--apply", translation};
  for (const std::string& a : c.args) argv.push_back(a == "OUT" ? dir.file("out.wad") : a);
  argv.push_back(wad);
  const testing::ProgramResult r = testing::runProgram(argv);
  EXPECT_EQ(r.exitCode, c.status) << r.err;
  EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  EXPECT_EQ(testing::readFile(wad), archive.bytes);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 2u) << "a file was left behind";
}

const std::vector<std::string> kOut = {"-o", "OUT"};

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyRefusal,
    ::testing::Values(
        RefusalCase{"unencodable", po(message("1_1:1", "Go", "Go\u4E2D")), kOut, 1,
                    "\"1_1:1\" (line 6): code page windows-1251 has no character \"\u4E2D\" "
                    "(U+4E2D) at character 3"},
        RefusalCase{"zero_byte", po(message("1_1:1", "Go", "a[$00]")), kOut, 1, "a 0 byte"},
        RefusalCase{"too_long", po(message("1_1:1", "Go", std::string(1100, 'x'))), kOut, 1,
                    "longer than the 1024 a scan reads"},
        RefusalCase{"malformed_escape", po(message("1_1:2", "Quit game", "Quit $ZZ")), kOut, 1,
                    "starts no escape"},
        RefusalCase{"short_escaped_text", po(message("1_1:2", "Quit game", "Q")), kOut, 1,
                    "fewer than two bytes"},
        RefusalCase{"does_not_fit", po(message("1_1:1", "Go", "Go away now")), kOut, 1,
                    "more bytes (--grow lets it grow)"},
        RefusalCase{"stale", po(message("1_1:1", "Stop", "Halt")), kOut, 1,
                    "the file's text is \"Stop\", the archive's is \"Go\""},
        RefusalCase{"unknown_context", po(message("1_1:9", "Go", "Los")), kOut, 1,
                    "this archive has no such text"},
        RefusalCase{"one_text_two_translations",
                    po(message("1_1:0", "Hello", "Hallo") + message("1_1:3", "Hello", "Salut")),
                    kOut, 1, "their translations differ"},
        RefusalCase{"plural",
                    po("msgctxt \"1_1:1\"\nmsgid \"Go\"\nmsgid_plural \"Gos\"\n"
                       "msgstr[0] \"a\"\nmsgstr[1] \"b\"\n"),
                    kOut, 1, "ru.po:6: plural forms"},
        RefusalCase{"duplicate_context",
                    po(message("1_1:1", "Go", "Los") + message("1_1:1", "Go", "Los")), kOut, 1,
                    "ru.po:10: the context \"1_1:1\" again"},
        RefusalCase{"unreadable_po", po("msgctxt \"1_1:1\nmsgid \"Go\"\n"), kOut, 1,
                    "ru.po:6: the string has no closing double quote"},
        RefusalCase{"encoding_differs",
                    po(message("1_1:1", "Go", "Los")),
                    {"--encoding", "KOI8-R", "-o", "OUT"},
                    1,
                    "differs from the code page"},
        RefusalCase{"csv_without_context", "source,target\nGo,Los\n", kOut, 1,
                    "ru.csv:1: the header row lacks", "ru.csv"},
        RefusalCase{"neither_output_nor_plan",
                    po(message("1_1:1", "Go", "Lo")),
                    {},
                    2,
                    "--apply needs -o FILE or --plan"},
        RefusalCase{"plan_and_output",
                    po(message("1_1:1", "Go", "Lo")),
                    {"--plan", "-o", "OUT"},
                    2,
                    "--plan writes nothing"}),
    [](const auto& info) { return std::string(info.param.name); });

// The translation file is read while the archive is scanned, but its
// errors come first, as when it was read before: with an archive that is no
// archive at all, the file's error is the one told.
TEST(ApplyRefusal, TheTranslationFilesErrorComesBeforeTheArchives) {
  const testing::TempDir dir;
  const std::string wad = dir.file("game.wad"), translation = dir.file("ru.po");
  ASSERT_TRUE(writeText(wad, std::string(4096, 'x')));
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {po("msgctxt \"1_1:1\nmsgid \"Go\"\n"), {}},
      {po(message("1_1:1", "Go", "Los")), {"--encoding", "KOI8-R"}},
  };
  const std::string reasons[] = {"ru.po:6: the string has no closing double quote",
                                 "differs from the code page"};
  for (size_t k = 0; k < std::size(cases); ++k) {
    ASSERT_TRUE(writeText(translation, cases[k].first));
    std::vector<std::string> argv = {WADTEXTS_BIN, "--apply", translation, "--plan"};
    argv.insert(argv.end(), cases[k].second.begin(), cases[k].second.end());
    argv.push_back(wad);
    const testing::ProgramResult r = testing::runProgram(argv);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(reasons[k]), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("game.wad"), std::string::npos) << r.err;
  }
}

// True while a SIGINT sent to `pid` waits to be taken (the kernel keeps one
// of a kind: a second one sent meanwhile would be lost).
bool interruptPending(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("SigPnd:") && !line.starts_with("ShdPnd:")) continue;
    if (std::stoull(line.substr(line.find(':') + 1), nullptr, 16) & (1ull << (SIGINT - 1)))
      return true;
  }
  return false;
}

// Ctrl+C twice while the new archive is written: whether the first one ended
// the write or the second ended the program at once, no temporary file is
// left, the file -o names is as it was, and the shell sees Ctrl+C.
TEST(ApplyInterrupt, TwiceWhileWritingLeavesNoFileAndTheOutputAsItWas) {
  const testing::TempDir dir;
  // 64 MiB after the text: the new archive takes a while to write and sync.
  build::SubfilePlan big = withTexts({"\x01Hello"});
  big.minSize = 64u << 20;
  const build::Archive archive = build::buildArchive({{1, true, {big}}});
  const std::string wad = dir.file("game.wad"), translation = dir.file("ru.po"),
                    out = dir.file("out.wad");
  ASSERT_TRUE(archive.writeTo(wad));
  ASSERT_TRUE(writeText(translation, po(message("1_1:0", "Hello", "Hallo"))));
  ASSERT_TRUE(writeText(out, "an earlier file"));
  auto temporaryFiles = [&] {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      n += e.path().extension() == ".part";
    return n;
  };

  int err[2];
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(err[1], 2);
    execl(WADTEXTS_BIN, WADTEXTS_BIN, "--apply", translation.c_str(), "-o", out.c_str(),
          wad.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  // The temporary file shows that the write has begun (a minute at most, so
  // that a fault cannot hang the suite).
  bool writing = false;
  for (int i = 0; i < 60000 && !writing; ++i) {
    writing = temporaryFiles() > 0;
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(writing) << "the write was never seen";
  kill(pid, SIGINT);
  while (interruptPending(pid)) std::this_thread::yield();
  kill(pid, SIGINT);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  const bool once = WIFEXITED(status) && WEXITSTATUS(status) == 130 &&
                    said == "wadtexts: interrupted; nothing written\n";
  const bool again = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT &&
                     said.ends_with("\nwadtexts: interrupted again: stopped at once\n");
  EXPECT_TRUE(once || again) << status << "\n" << said;
  EXPECT_EQ(temporaryFiles(), 0u) << "a temporary file was left behind";
  const std::vector<uint8_t> kept = testing::readFile(out);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "an earlier file");
  EXPECT_EQ(testing::readFile(wad), archive.bytes);
}

// -o naming the archive read, by another path, is a usage error.
TEST(ApplyOutput, TheArchiveReadByAnotherPathIsAUsageError) {
  const testing::TempDir dir;
  const std::string wad = dir.file("game.wad"), translation = dir.file("ru.po");
  const build::Archive archive = gameArchive();
  ASSERT_TRUE(archive.writeTo(wad));
  ASSERT_TRUE(writeText(translation, po(message("1_1:1", "Go", "Lo"))));
  std::filesystem::create_symlink(wad, dir.file("link.wad"));
  for (const std::string& out : {dir.path().string() + "/./game.wad", dir.file("link.wad")}) {
    const auto r = testing::runProgram({WADTEXTS_BIN, "--apply", translation, "-o", out, wad});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("names the archive read"), std::string::npos) << r.err;
    EXPECT_EQ(testing::readFile(wad), archive.bytes);
  }
}

// Written straight into what cannot be read back (a pipe), the new archive is
// checked before it goes: the same bytes as a file's, which is checked as it
// lies on the disk.
TEST(ApplyOutput, IntoAPipeTheBytesOfAFile) {
  const testing::TempDir dir;
  const std::string wad = dir.file("game.wad"), translation = dir.file("ru.po"),
                    out = dir.file("game-ru.wad");
  ASSERT_TRUE(gameArchive().writeTo(wad));
  ASSERT_TRUE(writeText(translation, po(message("1_1:1", "Go", "Go on, a longer translation"))));
  const auto file =
      testing::runProgram({WADTEXTS_BIN, "--apply", translation, "--grow", "-o", out, wad});
  ASSERT_EQ(file.exitCode, 0) << file.err;
  const auto pipe = testing::runProgram(
      {WADTEXTS_BIN, "--apply", translation, "--grow", "-o", "/dev/stdout", wad});
  ASSERT_EQ(pipe.exitCode, 0) << pipe.err;
  const std::vector<uint8_t> written = testing::readFile(out);
  EXPECT_GT(written.size(), gameArchive().bytes.size());
  EXPECT_EQ(std::vector<uint8_t>(pipe.out.begin(), pipe.out.end()), written);
}

// --- End to end with the translators' tools -------------------------------------

bool haveTools() {
  for (const char* tool : {"/usr/bin/msginit", "/usr/bin/msgfmt", "/usr/bin/po2csv",
                           "/usr/bin/csv2po", "/usr/bin/python3"}) {
    if (!std::filesystem::exists(tool)) return false;
  }
  return true;
}

// Fills the messages of a PO file with their text and " (ru)", through
// translate-toolkit's own PO store; 1_1:2 and 1_1:3 are left untranslated.
const char kFill[] =
    "import sys\n"
    "from translate.storage import po\n"
    "store = po.pofile.parsefile(sys.argv[1])\n"
    "for u in store.units:\n"
    "    if not u.isheader() and u.getcontext() not in ('1_1:2', '1_1:3'):\n"
    "        u.target = u.source + ' (ru)'\n"
    "open(sys.argv[2], 'wb').write(bytes(store))\n";

TEST(ApplyEndToEnd, MsginitFilledCheckedAppliedThenReadBack) {
  if (!haveTools()) GTEST_SKIP() << "gettext or translate-toolkit is missing";
  const testing::TempDir dir;
  const std::string wad = dir.file("game.wad"), pot = dir.file("game.pot"), ru = dir.file("ru.po"),
                    filled = dir.file("filled.po"), csv = dir.file("filled.csv"),
                    back = dir.file("back.po");
  ASSERT_TRUE(gameArchive().writeTo(wad));
  const std::vector<std::vector<std::string>> steps = {
      {WADTEXTS_BIN, "--po", "-o", pot, wad},
      {"/usr/bin/msginit", "--no-translator", "-l", "ru", "-i", pot, "-o", ru},
      {"/usr/bin/python3", "-c", kFill, ru, filled},
      {"/usr/bin/msgfmt", "--check", "-o", "/dev/null", filled},
      {"/usr/bin/po2csv", "--progress=none", "-i", filled, "-o", csv},
      {"/usr/bin/csv2po", "--progress=none", "-t", pot, "-i", csv, "-o", back}};
  for (const auto& argv : steps) {
    const auto r = testing::runProgram(argv);
    ASSERT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
  }
  // csv2po finds a message by its location, which 1_1:0 and 1_1:3 share (one
  // text): that round trip is checked on 1_1:1 alone.
  for (const std::string& translation : {filled, back}) {
    const bool po = translation == filled;
    const std::string out = dir.file("game-ru.wad");
    const auto plan = testing::runProgram(
        {WADTEXTS_BIN, "--apply", translation, "--plan", "--grow", "--json", wad});
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    EXPECT_NE(plan.out.find("{\"type\":\"plan_text\",\"context\":\"1_1:1\""), std::string::npos)
        << plan.out;
    const auto apply =
        testing::runProgram({WADTEXTS_BIN, "--apply", translation, "--grow", "-o", out, wad});
    ASSERT_EQ(apply.exitCode, 0) << apply.err;
    const auto json = testing::runProgram({WADTEXTS_BIN, "--json", out});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"body\":\"Go (ru)\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"escaped\":\"Quit game\""), std::string::npos);
    EXPECT_NE(json.out.find("\"escaped\":\"$01$1B[1mMenu$0D[$2441] (ru)\""), std::string::npos)
        << json.out;
    if (!po) continue;
    EXPECT_NE(apply.err.find("1_1:3 is the same text as 1_1:0"), std::string::npos) << apply.err;
    EXPECT_NE(json.out.find("\"index\":3,\"pointerOffset\":272,\"firstPointer\":276,"),
              std::string::npos);
    EXPECT_EQ(json.out.find("\"body\":\"Hello\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"body\":\"Hello (ru)\""), std::string::npos) << json.out;
  }
}

// msginit and msgmerge drop the template's max-length flags: --plan is the
// check that still names every translation over its room or not encodable.
TEST(ApplyEndToEnd, PlanNamesEveryProblemAfterGettextDroppedTheFlags) {
  if (!haveTools()) GTEST_SKIP() << "gettext or translate-toolkit is missing";
  const testing::TempDir dir;
  const std::string wad = dir.file("game.wad"), pot = dir.file("game.pot"), ru = dir.file("ru.po"),
                    merged = dir.file("merged.po");
  ASSERT_TRUE(gameArchive().writeTo(wad));
  ASSERT_EQ(testing::runProgram({WADTEXTS_BIN, "--po", "-o", pot, wad}).exitCode, 0);
  ASSERT_EQ(
      testing::runProgram({"/usr/bin/msginit", "--no-translator", "-l", "ru", "-i", pot, "-o", ru})
          .exitCode,
      0);
  std::vector<uint8_t> bytes = testing::readFile(ru);
  std::string po(bytes.begin(), bytes.end());
  EXPECT_EQ(po.find("\n#, max-length:"), std::string::npos);
  for (const auto& [id, translation] :
       {std::pair{"msgid \"Go\"\nmsgstr \"", "Go away now, far"},
        std::pair{"msgid \"Hello\"\nmsgstr \"", "\xE6\x97\xA5\xE6\x9C\xAC"}}) {
    const size_t at = po.find(id);
    ASSERT_NE(at, std::string::npos) << po;
    po.insert(at + std::string(id).size(), translation);
  }
  ASSERT_TRUE(writeText(ru, po));
  ASSERT_EQ(testing::runProgram({"/usr/bin/msgmerge", "--quiet", "-o", merged, ru, pot}).exitCode,
            0);
  const auto plan = testing::runProgram({WADTEXTS_BIN, "--apply", merged, "--plan", wad});
  EXPECT_EQ(plan.exitCode, 1);
  EXPECT_EQ(plan.out, "");
  EXPECT_NE(plan.err.find("1_1:0\" (line "), std::string::npos) << plan.err;
  EXPECT_NE(
      plan.err.find("code page windows-1251 has no character \"\u65E5\" (U+65E5) at character 1"),
      std::string::npos)
      << plan.err;
  EXPECT_NE(plan.err.find("more bytes (--grow lets it grow):\n  1_1:1: 17 bytes and a 0, room 4\n"),
            std::string::npos)
      << plan.err;
}

}  // namespace
}  // namespace wad
