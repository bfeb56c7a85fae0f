// Another program beside the window; see child_process.h.
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool isExecutable(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Reads what is there without blocking; closes the pipe at its end.
void drain(int& fd, std::string& into) {
    char buffer[4096];
    while (fd >= 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            closeFd(fd);
        } else {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) closeFd(fd);
            return;
        }
    }
}

void reap(ChildProcess& child, bool block) {
    if (child.pid < 0) return;
    int status = 0;
    pid_t done;
    do done = ::waitpid(child.pid, &status, block ? 0 : WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done == 0) return;
    child.pid = -1;
    child.running = false;
    if (done < 0) return;
    if (WIFEXITED(status)) child.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) child.signal = WTERMSIG(status);
}

}  // namespace

std::string findProgram(const std::string& name) {
    if (name.empty()) return "";
    if (name.find('/') != std::string::npos) return isExecutable(name) ? name : "";
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + name;
        if (isExecutable(candidate)) return candidate;
        start = end + 1;
    }
    return "";
}

bool startChild(ChildProcess& child, const std::vector<std::string>& argv,
                const std::string& workDir, std::string& error) {
    child = ChildProcess{};
    if (argv.empty()) {
        error = "No program given";
        return false;
    }
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // its own process group, so that a stop reaches whatever it starts in turn
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int failed =
        ::posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (failed != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        error = std::string(std::strerror(failed)) + ": " + argv[0];
        return false;
    }
    child.pid = pid;
    child.outFd = outPipe[0];
    child.errFd = errPipe[0];
    ::fcntl(child.outFd, F_SETFL, ::fcntl(child.outFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(child.errFd, F_SETFL, ::fcntl(child.errFd, F_GETFL) | O_NONBLOCK);
    child.running = true;
    return true;
}

bool pollChild(ChildProcess& child, int waitMs) {
    if (child.outFd >= 0 || child.errFd >= 0) {
        pollfd fds[2] = {{child.outFd, POLLIN, 0}, {child.errFd, POLLIN, 0}};
        ::poll(fds, 2, waitMs);
        drain(child.outFd, child.out);
        drain(child.errFd, child.err);
    } else if (waitMs > 0) {
        ::usleep(static_cast<useconds_t>(waitMs) * 1000);
    }
    reap(child, false);
    // ended, and nothing more to read from the pipes it may have left to others
    if (!child.running) {
        drain(child.outFd, child.out);
        drain(child.errFd, child.err);
        closeFd(child.outFd);
        closeFd(child.errFd);
    }
    return child.running;
}

void stopChild(ChildProcess& child) {
    if (child.pid > 0) {
        ::kill(-child.pid, SIGKILL);
        ::kill(child.pid, SIGKILL);
        child.killed = true;
        reap(child, true);
    }
    closeFd(child.outFd);
    closeFd(child.errFd);
    child.running = false;
}

void waitChild(ChildProcess& child) {
    while (pollChild(child, 50)) {
    }
}

std::string endDescription(const ChildProcess& child) {
    if (child.signal != 0)
        return "killed by signal " + std::to_string(child.signal) + " (" + strsignal(child.signal) +
               ")";
    return "exit status " + std::to_string(child.exitCode);
}
