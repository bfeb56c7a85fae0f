// Writing a text file so that a failure never leaves a half-written one, and the names of the
// files the program writes.
//
// The new text goes to a temporary file beside the target, is flushed to the disk and closed;
// only then is the old file kept as the backup and the new one renamed over it. The backup is
// made as a second link where the file system allows it, so the target never disappears.
// The files written in this run are remembered by identity, so a second write replaces the
// program's own output and never the backup of the user's file.
#include "files/safe_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr int kTemporaryAttempts = 100;
constexpr int kBackupNames = 10000;

// The reason first, so that a short line still shows it.
std::string cannotWrite(const std::string& path, int error) {
    return std::string(std::strerror(error)) + ": " + path;
}

// The directory part with its trailing slash, empty for a bare name.
std::string directoryWithSlash(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool writeAll(int fd, std::string_view text, int& error) {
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
bool fillTemporary(int fd, std::string_view text, const struct stat* old, int& error) {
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

// The whole text under a temporary name beside `path`; nothing is left behind on failure.
bool writeTemporary(const std::string& path, std::string_view text, const struct stat* old,
                    std::string& temporary, int& error) {
    int fd = createTemporary(path, temporary, error);
    if (fd < 0) return false;
    if (fillTemporary(fd, text, old, error)) return true;
    ::unlink(temporary.c_str());
    return false;
}

// A file stays this run's own output until someone changes or replaces it.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    long long modifiedNs;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size,
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

std::vector<FileIdentity>& filesOfThisRun() {
    static std::vector<FileIdentity> files;
    return files;
}

bool writtenByThisRun(const struct stat& info) {
    const std::vector<FileIdentity>& files = filesOfThisRun();
    return std::find(files.begin(), files.end(), identityOf(info)) != files.end();
}

void rememberWritten(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) filesOfThisRun().push_back(identityOf(info));
}

// The first of NAME.bak, NAME.bak1, NAME.bak2, ... that is free or holds this run's own output
// (which is then removed); false with `error` when none is.
bool freeBackupName(const std::string& path, std::string& backup, int& error) {
    for (int n = 0; n < kBackupNames; ++n) {
        backup = path + ".bak" + (n == 0 ? std::string() : std::to_string(n));
        struct stat info {};
        if (::lstat(backup.c_str(), &info) != 0) {
            if (errno == ENOENT) return true;
            error = errno;
            return false;
        }
        if (S_ISREG(info.st_mode) && writtenByThisRun(info)) {
            if (::unlink(backup.c_str()) == 0) return true;
            error = errno;
            return false;
        }
    }
    error = EEXIST;
    return false;
}

// Keeps the file at `path` under `backup`: a second link where possible, so `path` never
// disappears; otherwise renamed (`movedAway`).
bool keepAsBackup(const std::string& path, const std::string& backup, bool& movedAway, int& error) {
    movedAway = false;
    if (::link(path.c_str(), backup.c_str()) == 0) return true;
    if (::rename(path.c_str(), backup.c_str()) == 0) {
        movedAway = true;
        return true;
    }
    error = errno;
    return false;
}

}  // namespace

bool replaceFile(const std::string& path, std::string_view text, std::string& reason) {
    struct stat old {};
    const bool regular = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    std::string temporary;
    int error = 0;
    if (!writeTemporary(path, text, regular ? &old : nullptr, temporary, error)) {
        reason = std::strerror(error);
        return false;
    }
    // rename() replaces a symbolic link itself: its target is never touched
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool writeFileSafely(const std::string& path, const std::string& text, std::string& message) {
    struct stat old {};
    bool exists = false;
    if (::lstat(path.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
            message = cannotWrite(path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
            return false;
        }
        exists = true;
    } else if (errno != ENOENT) {
        message = cannotWrite(path, errno);
        return false;
    }
    const bool needsBackup = exists && !(S_ISREG(old.st_mode) && writtenByThisRun(old));

    std::string temporary, backup;
    int error = 0;
    if (!writeTemporary(path, text, exists && S_ISREG(old.st_mode) ? &old : nullptr, temporary,
                        error)) {
        message = cannotWrite(path, error);
        return false;
    }
    bool movedAway = false;
    if (needsBackup &&
        (!freeBackupName(path, backup, error) || !keepAsBackup(path, backup, movedAway, error))) {
        message = cannotWrite(backup, error);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        message = cannotWrite(path, errno);
        ::unlink(temporary.c_str());
        if (movedAway)
            ::rename(backup.c_str(), path.c_str());
        else if (needsBackup)
            ::unlink(backup.c_str());
        return false;
    }
    rememberWritten(path);
    message = "Written: " + baseName(path);
    if (needsBackup) message += ", backup " + baseName(backup);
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
