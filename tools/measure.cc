// measure: runs a command and reports its wall time and peak resident memory, so that the
// benchmark needs nothing beyond the compiler.
//
//   measure REPORT_FILE COMMAND [ARGUMENT...]
//
// Writes "seconds=%.6f max_rss_kb=%ld status=%d\n" to REPORT_FILE and exits with the command's
// status (128 + the signal number when a signal ended it, 127 when it could not be started).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("Usage: measure REPORT_FILE COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("measure: fork");
    return 127;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("measure: wait4");
      return 127;
    }
  }
  std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) {
    std::perror(argv[1]);
    return 127;
  }
  std::fprintf(report, "seconds=%.6f max_rss_kb=%ld status=%d\n", wall.count(), usage.ru_maxrss,
               code);
  if (std::fclose(report) != 0) {
    std::perror(argv[1]);
    return 127;
  }
  return code;
}
