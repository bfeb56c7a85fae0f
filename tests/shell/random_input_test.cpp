// The whole program under a seeded random stream of clicks, drags, keys and text: it must
// neither crash nor hang, and must still quit cleanly. RESVIEW_RANDOM_EVENTS sets the length
// (the suite runs a short stream; see the README for the long run).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

int eventCount() {
    const char* text = std::getenv("RESVIEW_RANDOM_EVENTS");
    int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 3000;
}

// One random event as script lines.
std::string randomEvent(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto place = [&] {
        // the menu panel half the time, where the buttons are; never the QUIT button, which
        // would end the run at once
        int x = pick(2) ? 755 + pick(246) : pick(1001);
        int y = pick(1001);
        if (x >= 755 && y >= 965) y -= 40;
        return "move " + std::to_string(x) + " " + std::to_string(y) + "\n";
    };
    static const char* kKeys[] = {
        "Up", "Down", "Left", "Right", "PgUp", "PgDn", "+", "-",   "2",     "4",         "5",
        "6",  "8",    "c",    "H",     "l",    "Q",    "s", "Esc", "Enter", "Backspace", "0",
        "1",  "3",    "7",    "9",     ".",    "a",    "Z", "Tab", "F1",    "Home",      "Space"};
    switch (pick(10)) {
        case 0:
        case 1:
        case 2:
            return place() + "click\nwait " + std::to_string(pick(30)) + "\n";
        case 3:
            return place() + "click right\nwait 5\n";
        case 4:
            return place() + "down left\nwait 10\n" + place() + "up left\nwait 5\n";
        case 5:
        case 6:
        case 7:
            return std::string("key ") + kKeys[pick(sizeof kKeys / sizeof *kKeys)] + "\nwait " +
                   std::to_string(pick(20)) + "\n";
        case 8:
            return "type " + std::to_string(pick(100)) + ".5 x\nkey Enter\nwait 10\n";
        default:
            return "wait " + std::to_string(pick(200)) + "\n";
    }
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(RandomInput, SeededStreamsNeitherCrashNorHang) {
    const int events = eventCount();
    struct Case {
        const char* file;
        unsigned seed;
    };
    const std::string examples = RESVIEW_EXAMPLES;
    const std::string data = RESVIEW_TEST_DATA;
    const Case cases[] = {
        {"", 1}, {"/program/empty.res", 2}, {"/program/peaks_only.res", 3}, {"benzene", 4}};
    for (const Case& c : cases) {
        fs::path dir = fs::temp_directory_path() / ("resview_random_" + std::to_string(c.seed) +
                                                    "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string file;
        if (std::string(c.file) == "benzene") {
            fs::copy_file(examples + "/benzene_p-1.res", dir / "benzene.res");
            file = "benzene.res";
        } else if (*c.file) {
            fs::copy_file(data + c.file, dir / "start.res");
            file = "start.res";
        }
        std::mt19937 rng(c.seed);
        std::string script = "quit-after " + std::to_string(events * 400 + 60000) + "\n";
        for (int n = 0; n < events; ++n) script += randomEvent(rng);
        // whatever state the stream left, Esc out of pickers and dialogs, then QUIT
        script += "key Esc\nwait 30\nkey Esc\nwait 30\nkey Enter\nwait 30\n";
        for (int n = 0; n < 6; ++n)
            script += "move 878 825\nclick\nwait 30\nmove 879 985\nclick\nwait 30\n";
        std::ofstream(dir / "script.txt") << script;
        std::string command = "cd '" + dir.string() +
                              "' && '" RESVIEW_BINARY "' --script script.txt " + file +
                              " > out.txt 2>&1 < /dev/null";
        int raw = std::system(command.c_str());
        int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::string out = readText(dir / "out.txt");
        // 0: it quit by itself; 2: the script ended first. 3 would be a hang, others a crash.
        EXPECT_TRUE(status == 0 || status == 2)
            << "seed " << c.seed << " status " << status << "\n"
            << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
        EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out.substr(0, 4000);
        EXPECT_FALSE(fs::exists(dir / "DISPLAY.TMP")) << "seed " << c.seed;
        fs::remove_all(dir);
    }
}
