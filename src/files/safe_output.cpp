// Writing a text file so that a failure never leaves a half-written one, and the names of the
// files the program writes.
//
// The new text goes to a temporary file beside the target, is flushed to the disk and closed;
// only then is the old file kept as the backup and the new one renamed over it. The backup is
// made as a second link where the file system allows it, so the target never disappears.
#include "files/safe_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr int kTemporaryAttempts = 100;

std::string cannotWrite(const std::string& path, int error) {
    return "Cannot write " + path + ": " + std::strerror(error);
}

// The directory part with its trailing slash, empty for a bare name.
std::string directoryWithSlash(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool writeAll(int fd, const std::string& text, int& error) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t got = ::write(fd, text.data() + done, text.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// A new file beside `path` that no one else uses; -1 with `error` set when none can be made.
int createTemporary(const std::string& path, std::string& temporary, int& error) {
    static unsigned counter = 0;
    const std::string stem =
        directoryWithSlash(path) + "." + baseName(path) + "." + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary = stem + std::to_string(counter++) + ".tmp";
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    error = errno;
    return -1;
}

// Text to be written into the temporary file; false with `error` on any failure.
bool fillTemporary(int fd, const std::string& text, const struct stat* old, int& error) {
    bool ok = writeAll(fd, text, error);
    if (ok && old) ::fchmod(fd, old->st_mode & 07777);  // the new file keeps the old mode
    // EINVAL: a file system that cannot sync; the data still reaches it at close
    if (ok && ::fsync(fd) != 0 && errno != EINVAL) {
        error = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    return ok;
}

}  // namespace

bool writeFileSafely(const std::string& path, const std::string& text, std::string& message) {
    struct stat old {};
    bool exists = false;
    if (::stat(path.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            message = cannotWrite(path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
            return false;
        }
        exists = true;
    } else if (errno != ENOENT) {
        message = cannotWrite(path, errno);
        return false;
    }

    std::string temporary;
    int error = 0;
    int fd = createTemporary(path, temporary, error);
    if (fd < 0) {
        message = cannotWrite(path, error);
        return false;
    }
    if (!fillTemporary(fd, text, exists ? &old : nullptr, error)) {
        ::unlink(temporary.c_str());
        message = cannotWrite(path, error);
        return false;
    }

    bool movedAway = false;  // the old file was renamed to the backup, not linked
    const std::string backup = path + ".bak";
    if (exists) {
        if (::unlink(backup.c_str()) != 0 && errno != ENOENT) {
            message = cannotWrite(backup, errno);
            ::unlink(temporary.c_str());
            return false;
        }
        if (::link(path.c_str(), backup.c_str()) != 0) {
            if (::rename(path.c_str(), backup.c_str()) != 0) {
                message = cannotWrite(backup, errno);
                ::unlink(temporary.c_str());
                return false;
            }
            movedAway = true;
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        message = cannotWrite(path, errno);
        ::unlink(temporary.c_str());
        if (movedAway) ::rename(backup.c_str(), path.c_str());
        return false;
    }
    message = "Written: " + baseName(path);
    return true;
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string structureName(const std::string& structurePath) {
    return std::filesystem::path(baseName(structurePath)).stem().string();
}

std::string inDirectory(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

std::string insPathFor(const std::string& structurePath) {
    std::filesystem::path name(baseName(structurePath));
    std::string extension = name.extension().string();
    bool upper = false, lower = false;
    for (char c : extension) {
        upper = upper || std::isupper(static_cast<unsigned char>(c));
        lower = lower || std::islower(static_cast<unsigned char>(c));
    }
    // a DOS-style name in capitals gets a capital extension too
    std::string insName = name.stem().string() + (upper && !lower ? ".INS" : ".ins");
    return directoryWithSlash(structurePath) + insName;
}

std::string elementFilePath(const std::string& startDirectory) {
    return inDirectory(startDirectory, "ELEMENTS.ELT");
}

std::string atomListPath(const std::string& startDirectory, const std::string& structurePath) {
    return inDirectory(startDirectory, structureName(structurePath) + "_atoms.txt");
}

std::string frgPath(const std::string& startDirectory, const std::string& structurePath) {
    return inDirectory(startDirectory, structureName(structurePath) + ".frg");
}
