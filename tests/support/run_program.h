// Runs a program to its end and collects its exit status and output, for tests
// of the command-line dumper.
#pragma once

#include <string>
#include <vector>

namespace wad::testing {

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit normally (signal, timeout)
  std::string out;
  std::string err;
};

// Runs argv[0] with argv, standard input from /dev/null, its output collected
// through pipes (no files). Kills it after timeoutSeconds.
ProgramResult runProgram(const std::vector<std::string>& argv, int timeoutSeconds = 60);

// The last line of a program's output, without its line break.
std::string lastLine(std::string out);

}  // namespace wad::testing
