// The real program in the real window, timed from outside: starts `resview FILE` on the X
// server of DISPLAY, times exec to the first picture (the window's content as it settles),
// then sends view keys through the server (XTest, as a keyboard would) and times each from
// the key to the first change of the window's picture. Prints the first picture, and the
// median, 95th percentile and worst of the keys.
//   resview_xtest_bench RESVIEW FILE [KEYS [labels]]
// XTest is taken from libXtst.so.6 at run time; without it the keys are not timed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);

// The window's first picture is the one it shows unchanged for this long (a large file's
// read leaves the window as it is for a second and more before the picture comes).
constexpr double kSettledMs = 4000;

std::set<Window> topWindows(Display* d) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::set<Window> out;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        out.insert(children, children + count);
        XFree(children);
    }
    return out;
}

// A hash of the window's pixels, or 0 while it cannot be read.
uint64_t pictureHash(Display* d, Window w, int width, int height) {
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return 0;
    uint64_t h = 14695981039346656037ull;
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
    const auto* p = reinterpret_cast<const unsigned char*>(image->data);
    for (size_t k = 0; k + 8 <= bytes; k += 8) {
        uint64_t v;
        std::memcpy(&v, p + k, 8);
        h = (h ^ v) * 1099511628211ull;
    }
    XDestroyImage(image);
    return h | 1;
}

// Waits until the picture has not changed for `quietMs`; the time its last change was seen.
Clock::time_point settle(Display* d, Window w, int width, int height, double quietMs,
                         uint64_t& hash) {
    Clock::time_point changed = Clock::now();
    hash = pictureHash(d, w, width, height);
    for (;;) {
        const uint64_t now = pictureHash(d, w, width, height);
        const Clock::time_point t = Clock::now();
        if (now != hash) {
            hash = now;
            changed = t;
        } else if (msBetween(changed, t) > quietMs) {
            return changed;
        }
    }
}

// A window that goes away while it is read (the program may make its window anew) is no
// error of ours: the next look finds the new one.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The program's window: a new top-level window, mapped; 0 when there is none yet.
Window programWindow(Display* d, const std::set<Window>& before, XWindowAttributes& attributes) {
    Window found = 0;
    for (Window candidate : topWindows(d)) {
        if (before.count(candidate)) continue;
        if (XGetWindowAttributes(d, candidate, &attributes) && attributes.map_state == IsViewable &&
            attributes.width >= 320)
            found = candidate;
    }
    return found;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: resview_xtest_bench RESVIEW FILE [KEYS [labels]]\n");
        return 2;
    }
    const int keys = argc > 3 ? std::atoi(argv[3]) : 50;
    const bool labels = argc > 4 && std::string(argv[4]) == "labels";
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    const std::set<Window> before = topWindows(d);
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl(argv[1], argv[1], argv[2], static_cast<char*>(nullptr));
        _exit(127);
    }
    Window w = 0;
    XWindowAttributes attributes{};
    int width = 0, height = 0;
    // the first picture: the moment the window shows what it settles on
    std::vector<std::pair<Clock::time_point, uint64_t>> seen;
    {
        Clock::time_point changed = Clock::now();
        uint64_t last = 0;
        for (;;) {
            if (msBetween(start, Clock::now()) > 30000) {
                std::fprintf(stderr, "no settled picture\n");
                kill(child, SIGKILL);
                return 1;
            }
            const uint64_t hash = w ? pictureHash(d, w, width, height) : 0;
            const Clock::time_point t = Clock::now();
            if (hash == 0) {  // no window yet, or it went away
                w = programWindow(d, before, attributes);
                width = attributes.width;
                height = attributes.height;
                seen.clear();
                last = 0;
                changed = t;
                continue;
            }
            if (hash != last) {
                seen.emplace_back(t, hash);
                last = hash;
                changed = t;
            } else if (msBetween(changed, t) > kSettledMs) {
                break;
            }
        }
    }
    const uint64_t settled = seen.back().second;
    Clock::time_point firstPicture = seen.back().first;
    for (const auto& [t, hash] : seen)
        if (hash == settled) {
            firstPicture = t;
            break;
        }
    std::printf("window %d x %d; exec to first picture %.0f ms\n", width, height,
                msBetween(start, firstPicture));

    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    auto fakeKey = xtst ? reinterpret_cast<FakeKey>(dlsym(xtst, "XTestFakeKeyEvent")) : nullptr;
    if (!fakeKey) {
        std::printf("no XTest: keys not timed\n");
    } else {
        auto press = [&](KeySym sym) {
            const unsigned code = XKeysymToKeycode(d, sym);
            fakeKey(d, code, True, 0);
            fakeKey(d, code, False, 0);
            XFlush(d);
        };
        uint64_t hash = 0;
        if (labels) {
            press(XK_L);
            settle(d, w, width, height, 300, hash);
        }
        std::vector<double> times;
        for (int k = 0; k < keys; ++k) {
            settle(d, w, width, height, 40, hash);
            press(k % 2 ? XK_Right : XK_Up);
            const Clock::time_point sent = Clock::now();
            while (pictureHash(d, w, width, height) == hash &&
                   msBetween(sent, Clock::now()) < 5000) {
            }
            times.push_back(msBetween(sent, Clock::now()));
        }
        const Clock::time_point p0 = Clock::now();
        for (int k = 0; k < 20; ++k) pictureHash(d, w, width, height);
        std::printf(
            "%d keys%s: median %.1f ms, 95th percentile %.1f ms, worst %.1f ms "
            "(a look at the window takes %.1f ms)\n",
            keys, labels ? " with labels" : "", percentile(times, 0.5), percentile(times, 0.95),
            *std::max_element(times.begin(), times.end()), msBetween(p0, Clock::now()) / 20);
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    XCloseDisplay(d);
    return 0;
}
