// The input and output devices the program polls: mouse driver, keyboard buffer, tone, text
// console, clock and free-memory figures, and the seam to the backend that feeds them.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framebuffer.h"

// ---------------------------------------------------------------------------------------------
// Pointer shapes

// A 16 × 16 graphics pointer as text, one string per pixel row, top row first.
// "0" black, "1" white, " " transparent, "2" inverts the screen; anything else is black.
struct CursorShape {
    int16_t hotX = 0;  // hot spot column, 0 = leftmost
    int16_t hotY = 0;  // hot spot row, 0 = top
    std::array<std::string_view, 16> rows{};
};

// What the driver keeps: each pointer pixel shows (screen AND screenMask) XOR cursorMask,
// the leftmost pixel of a row in the highest bit.
struct PointerShape {
    int hotX = 0;
    int hotY = 0;
    std::array<uint16_t, 16> screenMask{};
    std::array<uint16_t, 16> cursorMask{};
    bool operator==(const PointerShape&) const = default;
};

PointerShape pointerFromShape(const CursorShape& shape);

// clang-format off
inline constexpr CursorShape ArrowCursor{2, 1, {
    " 00             ",
    " 010            ",
    " 0110           ",
    " 01110          ",
    " 011110         ",
    " 0111110        ",
    " 01111110       ",
    " 011111110      ",
    " 0111111110     ",
    " 01111111110    ",
    " 0111111000     ",
    " 01000110       ",
    "  0  0110       ",
    "      0110      ",
    "      0110      ",
    "       00       ",
}};

// A white ring, used while an atom is picked.
inline constexpr CursorShape PickCursor{7, 7, {
    "      111       ",
    "     1   1      ",
    "   1       1    ",
    "  1         1   ",
    " 1           1  ",
    "1             1 ",
    "1             1 ",
    "1             1 ",
    "1             1 ",
    "1             1 ",
    " 1           1  ",
    "  1         1   ",
    "   1       1    ",
    "    1     1     ",
    "      111       ",
    "                ",
}};
// clang-format on

// ---------------------------------------------------------------------------------------------
// Device state

struct MouseDriver {
    bool present = true;   // answered the last reset
    int cursorLevel = -1;  // the pointer shows at 0; show counts up to 0, hide counts down
    int x = 0;             // pointer position in device pixels
    int y = 0;
    int buttons = 0;  // bit 0 left, bit 1 right
    int minX = 0, maxX = 639, minY = 0, maxY = 479;
    PointerShape shape = pointerFromShape(ArrowCursor);
};

// One keystroke as the BIOS kept it: an extended key reads as 0 followed by its scan code.
struct KeyStroke {
    uint8_t code = 0;  // character, or the scan code when extended
    bool extended = false;
    bool operator==(const KeyStroke&) const = default;
};

struct ToneRecord {
    int hertz = 0;
    int ms = 0;
    bool operator==(const ToneRecord&) const = default;
};

struct Console {
    int column = 0;  // cursor in 8 × 8 character cells
    int row = 0;
    uint8_t colour = 7;
    std::string text;  // everything written, code page 437
};

// The composited screen: framebuffer colours with the pointer on top, row-major.
struct Picture {
    Adapter adapter = Adapter::Vga;
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    // What differs from the picture presented before (everything for the first one).
    PixelRect changed = kEveryPixel;
};

// What the pointer does beyond the driver's two buttons: wheel notches, a drag with the
// middle button, Shift, files dropped on the window. The menus take them as view input.
struct PointerGestures {
    int wheel = 0;  // notches not yet taken, up positive
    bool middleDown = false;
    bool shiftDown = false;
    // Window pixels moved with the middle button held, not yet taken; x right, y down.
    int dragX = 0, dragY = 0;
    bool dragShift = false;  // Shift was held while the untaken drag was made
    // Device pixels per window pixel, so that a move follows the hand exactly.
    double devicePerWindowX = 1, devicePerWindowY = 1;
    double carryX = 0, carryY = 0;  // the fractions of device pixels moved not yet taken
    std::deque<std::string> drops;
};

// A drag as the program takes it: the turn in window pixels, the move in device pixels.
struct DragStep {
    int windowX = 0, windowY = 0;
    int deviceX = 0, deviceY = 0;
    bool shift = false;
};

struct Device;

// What a backend supplies. The device calls it; the program never sees it.
struct Backend {
    virtual ~Backend() = default;
    // Hand pending input to the device (feedMouseMove, feedKey...) and raise the quit request
    // when the user closes the window.
    virtual void pollEvents(Device& dev) = 0;
    // The caller has nothing to do until the next input: give the time away.
    virtual void idle(Device& dev) = 0;
    virtual uint64_t nowMs() = 0;
    // Start a tone; the device waits its duration itself.
    virtual void tone(int hertz, int ms) = 0;
    // Window backends take pictures; a headless one composes them only when asked.
    virtual bool showsPictures() const { return false; }
    virtual void present(const Picture& picture) { (void)picture; }
    virtual void setTitle(const std::string& title) { (void)title; }
};

// Keystrokes the buffer holds, as on a PC; further keys are dropped until it is read.
constexpr size_t kKeyBufferSize = 15;
// While the program is busy, window backends get a new picture at most this often; once it
// waits for input, at once.
constexpr uint64_t kPresentIntervalMs = 16;

struct Device {
    Framebuffer* screen = nullptr;  // the picture the program draws; owned by the graphics side
    Backend* backend = nullptr;     // none: no input arrives, the clock is real
    MouseDriver mouse;
    PointerGestures gestures;
    std::deque<KeyStroke> keys;
    std::optional<uint8_t> pendingScan;  // second half of an extended key half read
    std::vector<ToneRecord> tones;       // since the last takeTones
    Console console;
    bool quitRequested = false;
    bool quitForced = false;        // the end of a scripted run: nothing may hold it up
    std::string title = "resview";  // the window's caption
    uint64_t mouseReads = 0;        // lets a backend know the program has seen a mouse change

    // Presentation bookkeeping: what the window shows now.
    bool inPoll = false;
    bool forcePresent = true;
    uint64_t lastPresentMs = 0;
    std::vector<uint8_t> shownPixels;
    MouseDriver shownMouse;
    Picture shownPicture;  // as presented, kept to update only what changed

    // Free memory: the figure at start-up and the allocator's in-use bytes then.
    int64_t startFreeBytes = 0;
    int64_t startHeldBytes = 0;
    std::optional<int64_t> freeOverride;  // tests: the current figure, used as is
};

// The one device the program runs on.
Device& device();

void attachScreen(Device& dev, Framebuffer* screen);
void attachBackend(Device& dev, Backend* backend);

// Let the backend deliver input and, for a window, present a changed picture.
// Every mouse and keyboard read polls, so a loop that spins on them sees events in order.
void pollDevice(Device& dev);
// Poll, present what changed without waiting for the interval, then give the time away until
// the next input (a few ms at most in a window).
void idle(Device& dev);
// Milliseconds on the backend's clock (virtual when scripted).
uint64_t nowMs(Device& dev);
// Wait ms milliseconds, polling all the while; returns early on a quit request.
void delayMs(Device& dev, int ms);

void requestQuit(Device& dev);
bool quitRequested(const Device& dev);
// The caption of the window the program runs in.
void setDeviceTitle(Device& dev, const std::string& title);

// ---------------------------------------------------------------------------------------------
// Mouse driver

struct MouseReading {
    int buttons = 0;
    int x = 0;
    int y = 0;
};

// Pointer hidden, in the middle of the screen, ranges the whole screen, arrow shape.
// Returns whether a mouse is there.
bool mouseReset(Device& dev);
void mouseShow(Device& dev);
void mouseHide(Device& dev);
bool mouseVisible(const Device& dev);
MouseReading mouseRead(Device& dev);
// Ranges in device pixels; the ends may come in either order. The pointer moves inside.
void mouseSetXRange(Device& dev, int min, int max);
void mouseSetYRange(Device& dev, int min, int max);
void mouseSetPointer(Device& dev, const PointerShape& shape);

// ---------------------------------------------------------------------------------------------
// Keyboard

// Scan codes of the extended keys.
constexpr uint8_t kScanF1 = 59;  // F1..F10 are 59..68
constexpr uint8_t kScanHome = 71;
constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanPgUp = 73;
constexpr uint8_t kScanLeft = 75;
constexpr uint8_t kScanRight = 77;
constexpr uint8_t kScanEnd = 79;
constexpr uint8_t kScanDown = 80;
constexpr uint8_t kScanPgDn = 81;
constexpr uint8_t kScanIns = 82;
constexpr uint8_t kScanDel = 83;
constexpr uint8_t kScanShiftTab = 15;
constexpr uint8_t kScanF11 = 133;
constexpr uint8_t kScanF12 = 134;
// Character codes of the other named keys.
constexpr uint8_t kKeyBackspace = 8;
constexpr uint8_t kKeyTab = 9;
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kEscape = 27;

bool keyPressed(Device& dev);
// Waits for a key; an extended key reads as 0, then its scan code on the next call.
// Returns 0 when the quit request is raised while waiting, or at once without a backend.
uint8_t readKey(Device& dev);
void flushKeys(Device& dev);
// Waits until a key is waiting (or quit is requested) and leaves it in the buffer.
void waitForKey(Device& dev);

// Named keys as scripts and tests write them ("Enter", "Up", "F1"...; case ignored), or a
// single character. False when the name means nothing.
bool keyFromName(std::string_view name, KeyStroke& key);

// Code page 437 <-> Unicode. A character without a CP437 code gives nullopt.
std::optional<uint8_t> cp437FromUnicode(char32_t c);
char32_t unicodeFromCp437(uint8_t c);
std::string utf8FromCp437(std::string_view text);
// Converts UTF-8 text to CP437; false (with the 1-based character position in badAt) when
// a character has no CP437 code or the UTF-8 is broken.
bool cp437FromUtf8(std::string_view text, std::string& out, size_t& badAt);

// ---------------------------------------------------------------------------------------------
// Tone

// Logs the tone, sounds it and waits its duration.
void playTone(Device& dev, int hertz, int ms);
// The tones since the previous call.
std::vector<ToneRecord> takeTones(Device& dev);

// ---------------------------------------------------------------------------------------------
// Text console

// Text in code page 437, drawn into the screen in the 8 × 8 font at the console cursor, in
// the console colour, and copied to standard error. "\n" starts a new line, "\r" goes back
// to the line's start; the picture scrolls up when the cursor passes the bottom line.
void consoleWrite(Device& dev, std::string_view text);
void setConsoleColour(Device& dev, uint8_t colour);
// Console cursor back to the top-left (a new graphics screen).
void consoleHome(Device& dev);
const std::string& consoleText(const Device& dev);

// ---------------------------------------------------------------------------------------------
// Free memory

// Records the start-up figure (the memory available now) as the 100 % mark.
void markFreeMemoryAtStart(Device& dev);
int64_t freeMemoryAtStart(const Device& dev);
// Scripted runs: a fixed budget minus the heap the program holds, so that every run shows the
// same figure whatever the host has free.
constexpr int64_t kScriptMemoryBudget = 64 * 1024 * 1024;
void useFixedMemoryBudget(Device& dev, int64_t budget);
// The start-up figure minus what the program has taken from the heap since then.
int64_t freeMemoryNow(const Device& dev);
void overrideFreeMemory(Device& dev, int64_t atStart, int64_t now);
// Bytes the allocator holds for the program at the moment.
int64_t heapBytesInUse();

// ---------------------------------------------------------------------------------------------
// Picture and input, backend side

// Framebuffer colours with the visible pointer on top; the framebuffer is not touched.
Picture composePicture(const Framebuffer& fb, const MouseDriver& mouse);
Picture composePicture(const Device& dev);

// Input as the backend reports it. Positions are clamped to the driver's ranges.
void feedMouseMove(Device& dev, int x, int y);
void feedMouseButtons(Device& dev, int buttons);
void feedKey(Device& dev, uint8_t code);
void feedExtendedKey(Device& dev, uint8_t scan);
void feedKeyStroke(Device& dev, KeyStroke key);
// Wheel notches (up positive), the middle button and Shift, a drag in window pixels (only
// while the middle button is down), a file dropped on the window.
void feedWheel(Device& dev, int notches);
void feedMiddleButton(Device& dev, bool down);
void feedShift(Device& dev, bool down);
void feedDrag(Device& dev, int windowDx, int windowDy);
void feedDrop(Device& dev, std::string path);

// ---------------------------------------------------------------------------------------------
// Pointer gestures, program side

// Whether a wheel notch, a drag or a drop waits to be taken.
bool gestureWaiting(Device& dev);
// The untaken notches (up positive), then none.
int takeWheel(Device& dev);
// The untaken drag, then none; the device pixels keep their fractions for the next one.
DragStep takeDrag(Device& dev);
// The oldest dropped file not yet taken.
std::optional<std::string> takeDrop(Device& dev);
