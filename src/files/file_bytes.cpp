// Whole files in, with the system's reason when it fails.
#include "files/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The rest of a regular file of `size` bytes; a file that grows while it is read stops at
// the limit like a file that was too large from the start.
bool readAll(int fd, off_t size, std::string& bytes, std::string& reason) {
    const size_t start = bytes.size();
    bytes.reserve(start + static_cast<size_t>(size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            reason = std::strerror(errno);
            return false;
        }
        if (bytes.size() - start + static_cast<size_t>(got) > kMaxReadSize) {
            reason = kFileTooLarge;
            return false;
        }
        bytes.append(chunk, static_cast<size_t>(got));
    }
}

}  // namespace

bool readWholeFile(const std::string& path, std::string& bytes, std::string& reason) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) {
        reason = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        reason = kNotRegularFile;
        ok = false;
    } else if (static_cast<uint64_t>(info.st_size) > kMaxReadSize) {
        reason = kFileTooLarge;
        ok = false;
    }
    if (ok) ok = readAll(fd, info.st_size, bytes, reason);
    ::close(fd);
    return ok;
}

std::string notEnoughMemoryToLoad(const std::string& path) {
    return "not enough memory to load " + path;
}
