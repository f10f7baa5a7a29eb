/*
 * Runs a program as a child process with no input, collects what it writes to standard output and
 * standard error, and reports its exit code. The parent reads until both pipes close or the
 * deadline passes, then reaps the child; exitCode is set only if the program exited by itself in
 * that time. lastLine() picks the final line out of such output.
 */
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace wad::testing {

ProgramResult runProgram(const std::vector<std::string>& argv, int timeoutSeconds) {
  ProgramResult result;
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers that the child copied from the parent, which
    // exit would run and flush a second time.
    _exit(127);
  }
  // While the parent held a write end open, read would never report the end of the output.
  close(outPipe[1]);
  close(errPipe[1]);

  // Both pipes are drained as the program writes, so that a full pipe never stalls it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  bool killed = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      if (pid > 0) kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (poll(fds, 2, int(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP alone, so any event leads to a read, which then returns
      // 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, size_t(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        close(fds[i].fd);
        // poll ignores negative descriptors, and the loop ends once both are -1.
        fds[i].fd = -1;
      }
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && !killed && WIFEXITED(status))
    result.exitCode = WEXITSTATUS(status);
  return result;
}

std::string lastLine(std::string out) {
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out.substr(out.rfind('\n') + 1);  // npos + 1 == 0
}

}  // namespace wad::testing
