// The host's file services as the program needs them.
#include "platform/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Only the ASCII letters A to Z are folded, whatever the locale; every other byte, those of UTF-8
// sequences included, stays as it is.
std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Name part and extension of a file name: "abc.res" -> "abc", ".res".
std::pair<std::string, std::string> splitName(const std::string& name) {
    // The last point counts: "a.tar.gz" gives "a.tar" and ".gz". A point in first place belongs to
    // the name, so ".res" has no extension.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

// Reads the entries in the order the system gives them, sorts both lists, then puts ".." in front.
// Every call here takes an error code, so a directory that cannot be read is reported in the
// listing and not thrown.
DirectoryListing listDirectory(const std::string& directory,
                               const std::vector<std::string>& extensions) {
    DirectoryListing listing;
    std::error_code ec;
    fs::directory_iterator it(directory.empty() ? "." : directory, ec);
    std::vector<std::string> wanted;
    // Folded once here, as each entry's own extension is folded before the comparison: "A.RES"
    // matches ".res".
    for (const std::string& extension : extensions) wanted.push_back(lowerCase(extension));
    auto isWanted = [&](const std::string& name) {
        return std::find(wanted.begin(), wanted.end(), lowerCase(splitName(name).second)) !=
               wanted.end();
    };
    // A failed constructor or increment sets ec and leaves the end iterator, so ec after the loop
    // tells a failure from a plain end.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // Kept apart from ec: an entry whose type cannot be found, such as a dangling link, is
        // passed over and does not end the listing. Both tests follow links, so a link to a
        // directory is listed as a directory.
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            listing.directories.push_back(name);
        } else if (it->is_regular_file(typeError) && isWanted(name)) {
            listing.files.push_back(name);
        }
    }
    if (ec) {
        // an unreadable directory lists as empty, with ".." to leave it and the reason
        listing.readable = false;
        listing.reason = ec.message();
        // A failure halfway through may have left some entries; a partial list is not shown.
        listing.directories.clear();
        listing.files.clear();
    }
    std::sort(listing.directories.begin(), listing.directories.end());
    std::sort(listing.files.begin(), listing.files.end(),
              [](const std::string& a, const std::string& b) {
                  // Name parts are compared before full names because '-' sorts before '.': by
                  // full name "a-b.res" would come ahead of "a.res", by name part "a" comes ahead
                  // of "a-b".
                  const std::string stemA = splitName(a).first;
                  const std::string stemB = splitName(b).first;
                  return stemA != stemB ? stemA < stemB : a < b;
              });
    // parentDirectory gives its argument back where there is no way up, as for "/" or an empty
    // name; then no ".." is offered. It goes in after the sort, which might not leave it first.
    if (parentDirectory(directory) != directory)
        listing.directories.insert(listing.directories.begin(), "..");
    return listing;
}

DirectoryListing listDirectory(const std::string& directory, const std::string& extension) {
    return listDirectory(directory, std::vector<std::string>{extension});
}

std::string joinPath(const std::string& directory, const std::string& name) {
    // An absolute name replaces the directory. An empty name only adds the closing "/", which
    // programDirectory relies on.
    if (directory.empty() || (!name.empty() && name[0] == '/')) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

std::string parentDirectory(const std::string& directory) {
    // Closing slashes go first, or "/data/sub/" would give "/data/sub" instead of "/data". The
    // root keeps its only one.
    std::string path = directory;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;  // a relative name: nowhere to go
    // The text before this slash is empty, so the root is named outright.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string directoryPart(const std::string& path) {
    size_t slash = path.rfind('/');
    // The slash stays with the directory, so this part followed by fileNamePart gives the path
    // again.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileNamePart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string namePart(const std::string& path) {
    return splitName(fileNamePart(path)).first;
}

// Tests by opening, so a file without read permission counts as missing, while a directory that
// can be opened counts as there.
bool fileExists(const std::string& path) {
    // O_NONBLOCK: a FIFO must not hold the test up until someone writes to it
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool deleteFile(const std::string& path, std::string& error) {
    if (!fileExists(path)) return true;
    if (std::remove(path.c_str()) != 0) {
        error = "Cannot delete " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string currentDirectory() {
    std::error_code ec;
    fs::path current = fs::current_path(ec);
    // The current directory can be gone or out of reach; the root then stands in for it.
    return ec ? std::string("/") : current.string();
}

std::string programDirectory(const char* argv0) {
    std::error_code ec;
    // On Linux this link names the running program whatever argv0 says; without it argv0 is taken
    // relative to the current directory.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self = fs::absolute(argv0 ? argv0 : "", ec);
    return joinPath(self.parent_path().string(), "");
}
