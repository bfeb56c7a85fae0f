// The window backend: picture fitting, mouse mapping, key mapping, and a real window under X.
#if __has_include(<SDL.h>)
#include "platform/backend_sdl.h"

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

// POSIX leaves it to the program to declare this. It passes the test's environment on to the
// spawned server.
extern char** environ;

namespace {

// Polls until the condition holds; a guard against hangs, not a timing test.
bool pollUntil(Device& dev, const std::function<bool()>& done, int maxIdles = 5000) {
    // Polls before it asks, so events already waiting are seen without an idle. The condition is
    // asked again in each round and may gather things as it goes, as the callers do with a seen
    // press.
    for (int i = 0; i < maxIdles; ++i) {
        pollDevice(dev);
        if (done()) return true;
        idle(dev);
    }
    // Asked once more, because the last idle may have brought what was waited for.
    return done();
}

// For waits without a condition: to let a new window settle, or to give an unwanted event time to
// turn up.
void pollFor(Device& dev, int idles) {
    for (int i = 0; i < idles; ++i) idle(dev);
}

// Runs a shell command; returns its first line of output.
std::string run(const std::string& command) {
    // A command that cannot be started, one that fails silently and one that prints nothing all
    // give an empty string, which the callers take as "not there". A first line over 255
    // characters would be cut.
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        if (std::fgets(buf, sizeof buf, p)) out = buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Our own X server for the test, so no real desktop is disturbed.
struct Xvfb {
    // Stays at -1 until a server runs. The destructor relies on this, as kill with -1 would signal
    // all processes the user may signal.
    pid_t pid = -1;
    std::string display;

    bool start(std::string& why) {
        int fds[2];
        // The server picks a free display number itself and writes it, with a newline, to the
        // descriptor named by -displayfd. The number is also the sign that it is ready for
        // clients.
        if (pipe(fds) != 0) {
            why = "no pipe";
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child needs only the writing end. Its own output goes to /dev/null to keep the test
        // log readable.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen", "0",
                              "1024x768x24", "-nolisten",  "tcp",      nullptr};
        const int rc =
            posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the writing end must go, or the read below would never see the end
        // of the pipe if the server dies before writing.
        close(fds[1]);
        if (rc != 0) {
            // After a failed spawn the value of pid is unspecified, so it is put back to -1 to
            // keep the destructor from signalling a stranger.
            pid = -1;
            close(fds[0]);
            why = "Xvfb is not installed";
            return false;
        }
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        // The number may come in pieces, so reading goes on to the newline. A wait lasts at most
        // 10 seconds, and the end of the pipe or an error ends the loop. A server that stops early
        // is thus reported below and not waited for.
        while (number.find('\n') == std::string::npos && ::poll(&pfd, 1, 10000) > 0) {
            char buf[16];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (number.empty() || number.find('\n') == std::string::npos) {
            why = "Xvfb did not start";
            // The pid is left set here, so the destructor still ends and collects a server that
            // was spawned but never answered.
            return false;
        }
        number.pop_back();
        // A server that wrote "99" and a newline becomes display ":99".
        display = ":" + number;
        return true;
    }
    ~Xvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Waiting after the signal collects the child, so no zombie is left and the server is
            // gone when the test ends.
            waitpid(pid, nullptr, 0);
        }
    }
};

// Sets an environment variable for one test and puts the old value back.
struct ScopedEnv {
    std::string name;
    // Empty when the variable was not set at all, which is different from being set to an empty
    // text; the destructor then removes the variable again.
    std::optional<std::string> old;
    ScopedEnv(const char* n, const char* value) : name(n) {
        // The value is copied before setenv, which may make the pointer from getenv invalid.
        if (const char* v = std::getenv(n)) old = v;
        setenv(n, value, 1);
    }
    ~ScopedEnv() {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

std::vector<int> readAll(Device& dev) {
    std::vector<int> keys;
    while (keyPressed(dev)) keys.push_back(readKey(dev));
    return keys;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TEST(SdlBackendFit, PictureKeepsItsAspectAndPrefersWholeScales) {
    struct Case {
        int outW, outH, dispW, dispH;
        PictureRect want;
    };
    // The centring is half the space left over: 1000 by 800 takes the picture once, at (1000 -
    // 640) / 2 = 180 and (800 - 480) / 2 = 160. 1920 by 1080 takes it twice. Below full size a
    // fraction is used: 320 by 300 gives half size, 30 down.
    const Case cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},      {1280, 960, 640, 480, {0, 0, 1280, 960}},
        {1000, 800, 640, 480, {180, 160, 640, 480}}, {1920, 1080, 640, 480, {320, 60, 1280, 960}},
        {320, 300, 640, 480, {0, 30, 320, 240}},     {1500, 1100, 720, 540, {30, 10, 1440, 1080}},
    };
    for (const Case& c : cases) {
        const PictureRect r = fitPicture(c.outW, c.outH, c.dispW, c.dispH);
        EXPECT_EQ(r.x, c.want.x) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.y, c.want.y) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.w, c.want.w) << c.outW << "x" << c.outH;
        EXPECT_EQ(r.h, c.want.h) << c.outW << "x" << c.outH;
    }
    int w = 0, h = 0;
    displaySize(Adapter::Vga, 640, 480, w, h);
    EXPECT_EQ(h, 480);
    displaySize(Adapter::Ega, 640, 350, w, h);
    // Asks for the 4:3 shape of the old screens without fixing the size: EGA's 350 lines are
    // stretched, as are the 348 lines of the Mono screen to 540.
    EXPECT_EQ(w * 3, h * 4);
    displaySize(Adapter::Mono, 720, 348, w, h);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 540);
}

TEST(SdlBackendFit, WindowPositionsMapBackToDevicePixels) {
    // EGA on a 2× window: 1280 × 960 shows 640 × 350 pixels.
    const PictureRect r = fitPicture(1400, 960, 640, 480);
    ASSERT_EQ(r.x, 60);
    struct Case {
        int wx, wy, px, py;
    };
    // The left margin of 60 is taken off first. For 62,3 this gives 2 * 640 / 1280 = 1 and 3 * 350
    // / 960 = 1.09, so pixel 1,1. Places outside the picture go to the nearest edge pixel.
    const Case cases[] = {
        {60, 0, 0, 0},          {61, 2, 0, 0},    {62, 3, 1, 1},        {1339, 959, 639, 349},
        {2000, 5000, 639, 349}, {-50, -50, 0, 0}, {700, 480, 320, 175},
    };
    for (const Case& c : cases) {
        int px = -1, py = -1;
        windowToDevice(r, 640, 350, c.wx, c.wy, px, py);
        EXPECT_EQ(px, c.px) << c.wx << "," << c.wy;
        EXPECT_EQ(py, c.py) << c.wx << "," << c.wy;
    }
}

TEST(SdlBackendFit, HeldRangesAndPointerPlacesMapBackExactly) {
    // every device pixel of the range, and no other, is under the held window rectangle
    struct Case {
        PictureRect picture;
        int fbW, fbH, minX, maxX, minY, maxY;
    };
    const Case cases[] = {
        {{0, 0, 1280, 960}, 640, 480, 483, 639, 0, 479},
        {{60, 0, 1280, 960}, 640, 350, 0, 466, 0, 349},
        {{0, 30, 1000, 750}, 640, 480, 483, 639, 10, 200},
        {{7, 3, 1440, 1080}, 720, 348, 5, 5, 347, 347},
    };
    for (const Case& c : cases) {
        // The rectangle that holds the mouse pointer inside the program's range. Its corners are
        // mapped back below, so the two functions must round in matching ways.
        const PictureRect hold =
            deviceRangeInWindow(c.picture, c.fbW, c.fbH, c.minX, c.maxX, c.minY, c.maxY);
        int px = 0, py = 0;
        windowToDevice(c.picture, c.fbW, c.fbH, hold.x, hold.y, px, py);
        EXPECT_EQ(px, c.minX);
        EXPECT_EQ(py, c.minY);
        // Width and height count pixels, so the last one inside is at x + w - 1.
        windowToDevice(c.picture, c.fbW, c.fbH, hold.x + hold.w - 1, hold.y + hold.h - 1, px, py);
        EXPECT_EQ(px, c.maxX);
        EXPECT_EQ(py, c.maxY);
        // One step outside, to the left and below, must leave the range. Where the range touches
        // the picture's edge this cannot show, as mapping clamps to the edge pixel; hence the
        // second half of both checks.
        windowToDevice(c.picture, c.fbW, c.fbH, hold.x - 1, hold.y + hold.h, px, py);
        EXPECT_TRUE(px < c.minX || c.minX == 0);
        EXPECT_TRUE(py > c.maxY || c.maxY == c.fbH - 1);
        for (int x : {c.minX, (c.minX + c.maxX) / 2, c.maxX}) {
            int wx = 0, wy = 0;
            deviceToWindow(c.picture, c.fbW, c.fbH, x, c.maxY, wx, wy);
            windowToDevice(c.picture, c.fbW, c.fbH, wx, wy, px, py);
            EXPECT_EQ(px, x);
            EXPECT_EQ(py, c.maxY);
        }
    }
    // a window smaller than the picture: the held rectangle maps inside the range
    const PictureRect small{0, 30, 320, 240};
    // At half size one window pixel covers two device pixels, so the exact limits cannot all be
    // met: window column 241 maps to 482 and 242 to 484, never to 483. The test therefore asks
    // only that the corners stay within the range.
    const PictureRect hold = deviceRangeInWindow(small, 640, 480, 483, 639, 10, 200);
    int px = 0, py = 0;
    windowToDevice(small, 640, 480, hold.x, hold.y, px, py);
    EXPECT_GE(px, 483);
    EXPECT_GE(py, 10);
    windowToDevice(small, 640, 480, hold.x + hold.w - 1, hold.y + hold.h - 1, px, py);
    EXPECT_LE(px, 639);
    EXPECT_LE(py, 200);
    // the window: whole multiples of 640 x 480 within 80 % of the screen
    EXPECT_EQ(windowScale(1280, 1024, 640, 480), 1);
    // 80 % of 1080 is 864, which holds 480 once. For 1440 it is 1152, or 2.4 times, so 2; for 2160
    // it is 1728, or 3.6 times, so 3. The height decides here.
    EXPECT_EQ(windowScale(1920, 1080, 640, 480), 1);
    EXPECT_EQ(windowScale(2560, 1440, 640, 480), 2);
    EXPECT_EQ(windowScale(3840, 2160, 640, 480), 3);
    // 80 % of this screen does not hold the picture even once, so the scale stops at 1 and never
    // falls to 0.
    EXPECT_EQ(windowScale(640, 480, 640, 480), 1);
}

TEST(SdlBackendKeys, KeysMapToPcCodes) {
    struct Case {
        int scancode;
        unsigned mod;
        KeyStroke want;
    };
    // An extended key carries a scan code, the others a character code. Keypad digits come out the
    // same with or without Num Lock, Shift with Tab has an extended code of its own, and Ctrl with
    // C gives the control code 3.
    const Case cases[] = {
        {SDL_SCANCODE_UP, 0, {72, true}},         {SDL_SCANCODE_DOWN, 0, {80, true}},
        {SDL_SCANCODE_LEFT, 0, {75, true}},       {SDL_SCANCODE_RIGHT, 0, {77, true}},
        {SDL_SCANCODE_PAGEUP, 0, {73, true}},     {SDL_SCANCODE_PAGEDOWN, 0, {81, true}},
        {SDL_SCANCODE_HOME, 0, {71, true}},       {SDL_SCANCODE_END, 0, {79, true}},
        {SDL_SCANCODE_INSERT, 0, {82, true}},     {SDL_SCANCODE_DELETE, 0, {83, true}},
        {SDL_SCANCODE_F1, 0, {59, true}},         {SDL_SCANCODE_F10, 0, {68, true}},
        {SDL_SCANCODE_F11, 0, {133, true}},       {SDL_SCANCODE_F12, 0, {134, true}},
        {SDL_SCANCODE_RETURN, 0, {13, false}},    {SDL_SCANCODE_KP_ENTER, 0, {13, false}},
        {SDL_SCANCODE_ESCAPE, 0, {27, false}},    {SDL_SCANCODE_BACKSPACE, 0, {8, false}},
        {SDL_SCANCODE_TAB, 0, {9, false}},        {SDL_SCANCODE_TAB, KMOD_LSHIFT, {15, true}},
        {SDL_SCANCODE_KP_2, 0, {'2', false}},     {SDL_SCANCODE_KP_4, KMOD_NUM, {'4', false}},
        {SDL_SCANCODE_KP_5, 0, {'5', false}},     {SDL_SCANCODE_KP_8, KMOD_NUM, {'8', false}},
        {SDL_SCANCODE_C, KMOD_LCTRL, {3, false}},
    };
    for (const Case& c : cases) {
        KeyStroke key;
        ASSERT_TRUE(keyFromSdl(c.scancode, c.mod, key)) << c.scancode;
        EXPECT_EQ(key.code, c.want.code) << c.scancode;
        EXPECT_EQ(key.extended, c.want.extended) << c.scancode;
    }
    KeyStroke key;
    EXPECT_FALSE(keyFromSdl(SDL_SCANCODE_A, 0, key));  // letters come as text
    EXPECT_FALSE(keyFromSdl(SDL_SCANCODE_SPACE, KMOD_LSHIFT, key));
}

// Without an X server: the offscreen driver takes pushed events through the same path.
TEST(SdlBackendWindow, OffscreenWindowTakesEvents) {
    // The variables are set before the window is opened, since SDL picks its drivers when it
    // starts. Declared before the backend, they also outlast it.
    const ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
    const ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    // The GL drivers' thread-local storage trips the leak checker's scan at exit.
    const ScopedEnv renderer("SDL_RENDER_DRIVER", "software");
    // SDL's session-bus connection leaves a libdbus buffer behind at exit.
    const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    Framebuffer fb = makeFramebuffer(Adapter::Vga);
    fb.pixels[0] = 14;
    std::string error;
    std::unique_ptr<SdlBackend> sdl = openSdlBackend(fb, error);
    if (!sdl) GTEST_SKIP() << "no offscreen video driver: " << error;
    Device dev;
    attachScreen(dev, &fb);
    attachBackend(dev, sdl.get());
    mouseReset(dev);
    mouseShow(dev);
    int w = 0, h = 0;
    sdl->windowSize(w, h);
    int px = 0, py = 0;
    // Where the pointer should end up, worked out from the real window size, which the driver may
    // choose. The two functions used have tests of their own above.
    windowToDevice(fitPicture(w, h, 640, 480), 640, 480, w / 4, h / 4, px, py);

    // SDL copies the event into its queue, so the one event can be cleared and filled again at
    // once.
    const auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_KP_8;
    push(e);
    e = {};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "8");  // Num Lock on: the keypad also types; taken once
    push(e);
    std::strcpy(e.text.text, "x\xC3\x85");
    push(e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_UP;
    push(e);
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = w / 4;
    e.motion.y = h / 4;
    push(e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = w / 4;
    e.button.y = h / 4;
    push(e);
    // Only the type changes; the button and the place stay from the press.
    e.type = SDL_MOUSEBUTTONUP;
    push(e);

    // The press and its release came together, yet a polling loop sees both.
    bool sawPress = false;
    ASSERT_TRUE(pollUntil(dev, [&] {
        // Gathered over the polls: the press shows for a while only, and by the time the release
        // is seen the buttons are back at 0.
        sawPress |= dev.mouse.buttons == 2;
        return sawPress && dev.mouse.buttons == 0;
    }));
    EXPECT_EQ(dev.mouse.x, px);
    EXPECT_EQ(dev.mouse.y, py);
    // The digit stands here once although it came both as a key and as text. The text with Å gives
    // two codes, 'x' and 143, and Up gives 0 and 72.
    EXPECT_EQ(readAll(dev), (std::vector<int>{'8', 'x', 143, 0, 72}));

    // Wheel, a middle drag with Shift, F11 (the window's own), a dropped file.
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 2;
    push(e);
    e.wheel.y = 1;
    // A flipped wheel reports the opposite sign, so this 1 counts as -1 and the sum with the 2
    // before it is 1.
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    push(e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_MIDDLE;
    e.button.x = w / 4;
    e.button.y = h / 4;
    push(e);
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = w / 4 + 30;
    e.motion.y = h / 4 - 8;
    push(e);
    e = {};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_MIDDLE;
    push(e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_F11;
    push(e);
    e = {};
    e.type = SDL_DROPFILE;
    // SDL 2 has the receiver free the name with SDL_free, so it must come from SDL's own allocator
    // and not be a literal.
    e.drop.file = SDL_strdup("/data/dropped.res");
    push(e);
    // The drop was pushed last, so once it has arrived the events before it have been taken from
    // the queue too.
    ASSERT_TRUE(pollUntil(dev, [&] { return !dev.gestures.drops.empty(); }));
    EXPECT_EQ(takeWheel(dev), 1);
    const DragStep drag = takeDrag(dev);
    EXPECT_EQ(std::tuple(drag.windowX, drag.windowY), std::tuple(30, -8));
    EXPECT_FALSE(dev.gestures.middleDown);
    EXPECT_EQ(dev.mouse.buttons, 0);
    EXPECT_EQ(takeDrop(dev), std::optional<std::string>("/data/dropped.res"));
    EXPECT_TRUE(readAll(dev).empty());  // F11 is the window's, not the program's
    sdl->toggleFullScreen(dev);         // back, if the driver went full screen at all

    playTone(dev, 1000, 20);  // sounds on the dummy device, or stays silent
    e = {};
    e.type = SDL_QUIT;
    push(e);
    ASSERT_TRUE(pollUntil(dev, [&] { return quitRequested(dev); }));
}

TEST(SdlBackendWindow, NoDisplayGivesAReasonNotACrash) {
    const ScopedEnv video("SDL_VIDEODRIVER", "x11");
    const ScopedEnv display("DISPLAY", ":32767");  // no server there
    const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    std::string error;
    const Framebuffer fb = makeFramebuffer(Adapter::Vga);
    EXPECT_EQ(openSdlBackend(fb, error), nullptr);
    EXPECT_EQ(error.rfind("cannot open a window: ", 0), 0u) << error;
    // Some text must follow the fixed opening, so the user is told why.
    EXPECT_GT(error.size(), std::string("cannot open a window: ").size());
}

// A real X server (our own Xvfb): the pointer and keys come from xdotool.
TEST(SdlBackendWindow, RealWindowUnderXvfb) {
    // Declared first and so destroyed last: the window has to be closed before the server it lives
    // on is stopped.
    Xvfb xvfb;
    std::string why;
    if (!xvfb.start(why)) GTEST_SKIP() << "no X server for the window test: " << why;
    if (run("command -v xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
    // Child processes inherit this, so xdotool talks to the same server as the window. It must be
    // set before the window is opened.
    const ScopedEnv display("DISPLAY", xvfb.display.c_str());
    const ScopedEnv video("SDL_VIDEODRIVER", "x11");
    const ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    // The GL drivers' thread-local storage trips the leak checker's scan at exit.
    const ScopedEnv renderer("SDL_RENDER_DRIVER", "software");
    const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");

    Framebuffer fb = makeFramebuffer(Adapter::Vga);
    std::string error;
    std::unique_ptr<SdlBackend> sdl = openSdlBackend(fb, error);
    ASSERT_TRUE(sdl) << error;
    Device dev;
    attachScreen(dev, &fb);
    attachBackend(dev, sdl.get());
    // The search below finds the window by this exact title.
    setDeviceTitle(dev, "resview test");
    mouseReset(dev);
    mouseShow(dev);
    pollFor(dev, 20);

    // With --sync the search waits for the window to appear, and timeout ends it after 10 seconds
    // so the test cannot hang. The title is anchored at both ends to match no other window.
    const std::string id =
        run("timeout 10 xdotool search --sync --onlyvisible --name '^resview test$' 2>/dev/null");
    ASSERT_FALSE(id.empty()) << "window not found on " << xvfb.display;
    int w = 0, h = 0;
    sdl->windowSize(w, h);
    int px = 0, py = 0;
    const int wx = w / 3, wy = h / 5;
    windowToDevice(fitPicture(w, h, 640, 480), 640, 480, wx, wy, px, py);

    std::system(("timeout 10 xdotool mousemove --sync --window " + id + " " + std::to_string(wx) +
                 " " + std::to_string(wy))
                    .c_str());
    EXPECT_TRUE(pollUntil(dev, [&] { return dev.mouse.x == px && dev.mouse.y == py; }))
        << dev.mouse.x << "," << dev.mouse.y << " instead of " << px << "," << py;

    std::system("timeout 10 xdotool click 1");
    bool sawPress = false;
    EXPECT_TRUE(pollUntil(dev, [&] {
        sawPress |= dev.mouse.buttons == 1;
        return sawPress && dev.mouse.buttons == 0;
    }));

    // The keypad gives digits with Num Lock off and on (then without a second copy as text).
    std::system("timeout 10 xdotool key Up KP_2 a Num_Lock KP_4 Num_Lock KP_End");
    std::vector<int> keys;
    pollUntil(dev, [&] {
        for (int k : readAll(dev)) keys.push_back(k);
        // Six entries for five keys, as Up takes two. The Num Lock presses themselves give none.
        return keys.size() >= 6;
    });
    // A second copy of a digit as text would come late, after the six are complete. These idles
    // give it time to arrive and spoil the comparison.
    pollFor(dev, 50);
    for (int k : readAll(dev)) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<int>{0, 72, '2', 'a', '4', '1'}));
}

#endif
