/*
 * Runs a program until it exits or a deadline passes, then returns its exit code and what it
 * printed. Output goes to temporary files, not pipes, so a child that prints a lot cannot fill a
 * pipe and block while the parent only polls.
 */
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace wad::testing {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

ProgramResult runProgram(const std::vector<std::string>& argv, int timeoutSeconds) {
  char outPath[] = "/tmp/wadtexts-test-out-XXXXXX";
  char errPath[] = "/tmp/wadtexts-test-err-XXXXXX";
  const int outFd = mkstemp(outPath);
  const int errFd = mkstemp(errPath);
  ProgramResult result;
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // No PATH search: argv[0] must be the program's path. execv returns only on failure, and _exit
    // then skips flushing stdio buffers copied from the parent.
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal, the deadline's SIGKILL included, leaves exitCode at its initial
  // value.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  close(outFd);
  close(errFd);
  // Reopened by path to read from byte 0; outFd shares its offset with the child.
  result.out = slurp(outPath);
  result.err = slurp(errPath);
  unlink(outPath);
  unlink(errPath);
  return result;
}

}  // namespace wad::testing
