// A scripted run of the whole program in a fresh start directory, for the program tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace program_test {

namespace fs = std::filesystem;
using nlohmann::json;

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Session {
    fs::path dir;  // the start directory
    int status = -1;
    std::string err;

    explicit Session(const std::string& name) {
        // a folder of this process's own: other runs on the machine use the same names
        dir = fs::temp_directory_path() /
              ("resview_program_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Session() { fs::remove_all(dir); }

    void copyExample(const std::string& name, const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::copy_file(fs::path(RESVIEW_EXAMPLES) / name, to, fs::copy_options::overwrite_existing);
    }

    // Runs the program in dir with the script; `binary` may be a copy elsewhere.
    void run(const std::string& script, const std::string& args = "",
             const std::string& binary = RESVIEW_BINARY) {
        std::ofstream(dir / "script.txt") << "quit-after 600000\n" << script;
        std::string command = "cd '" + dir.string() + "' && '" + binary + "' --script script.txt " +
                              args + " 2> stderr.txt < /dev/null";
        int raw = std::system(command.c_str());
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        err = readText(dir / "stderr.txt");
    }

    json state(const std::string& name) { return json::parse(readText(dir / name)); }
};

}  // namespace program_test
