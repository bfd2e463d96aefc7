#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <utility>

namespace vtx::test {

// A forked process that exits with what `body` returns.
class ChildProcess {
 public:
  template <class Body>
  explicit ChildProcess(Body body) {
    std::fflush(nullptr);
    id_ = fork();
    if (id_ != 0) return;
    const int status = body();
    std::fflush(nullptr);
    _exit(status);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (id_ > 0 && kill(id_, SIGKILL) == 0) wait();
  }

  pid_t id() const { return id_; }

  // The exit status, or -1 when it did not exit by itself.
  int wait() {
    int status = 0;
    const bool ended = waitpid(std::exchange(id_, 0), &status, 0) > 0;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t id_ = 0;
};

}  // namespace vtx::test
