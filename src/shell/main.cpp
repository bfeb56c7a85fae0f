// Program entry: the batch report, or (later) the interactive viewer.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/report.h"

namespace {

constexpr const char* kUsage =
    "usage: resview --report FILE [--contact LABEL1 LABEL2] [--elements FILE.ELT] "
    "[--tolerance T]\n";

// DEFAULT.ELT lives beside the program file, wherever the program is started from.
std::string defaultElementFile(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv0, ec);
    std::filesystem::path candidate = self.parent_path() / "DEFAULT.ELT";
    return std::filesystem::is_regular_file(candidate, ec) ? candidate.string() : std::string();
}

int usageError(const std::string& message) {
    std::cerr << "resview: " << message << "\n" << kUsage;
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    ReportOptions report;
    bool reportMode = false;
    for (size_t n = 0; n < args.size(); ++n) {
        std::string_view arg = args[n];
        auto value = [&](size_t count) { return n + count < args.size(); };
        if (arg == "--report" && value(1)) {
            reportMode = true;
            report.file = args[++n];
        } else if (arg == "--contact" && value(2)) {
            report.contactFirst = args[++n];
            report.contactSecond = args[++n];
        } else if (arg == "--elements" && value(1)) {
            report.elementFile = args[++n];
        } else if (arg == "--tolerance" && value(1)) {
            std::string text(args[++n]);
            char* end = nullptr;
            float tolerance = std::strtof(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !(tolerance > 0))
                return usageError("bad tolerance " + text);
            report.tolerance = tolerance;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            return usageError("unknown argument " + std::string(arg));
        }
    }
    if (!reportMode) {
        std::cerr << "resview: the interactive viewer is not built yet; run resview --report FILE\n";
        return 64;
    }
    report.defaultElementFile = defaultElementFile(argv[0]);
    return runReport(report, std::cout, std::cerr);
}
