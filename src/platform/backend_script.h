// The scripted headless backend: runs the program without a window on a virtual clock,
// feeding it the mouse and key events of a script.
//
// Script format (`--script FILE`)
// -------------------------------
// One command per line. Blank lines and lines whose first non-blank character is `#` are
// ignored. Paths are relative to the folder that holds the script.
//
//   wait MS            let MS milliseconds of virtual time pass
//   move X Y           pointer to world coordinates (0..1000 each, y upwards)
//   movepx PX PY       pointer to device pixels (0,0 is the top-left pixel)
//   down left|right|middle|shift   press a button (or hold Shift)
//   up left|right|middle|shift     release it
//   click [left|right] press, 50 ms, release (left when no button is named)
//   wheel up|down [N]  N notches of the wheel (1 when not given)
//   drop FILE          the file dropped on the window
//   key K              one key: a single character, or one of Enter Esc Backspace Tab Space
//                      Up Down Left Right PgUp PgDn Home End Ins Del F1..F12 (case ignored)
//   type TEXT          the characters of the rest of the line, one key each
//   snap FILE.png      the screen as the user sees it, pointer included
//   state FILE.json    a dump of the program's state
//   quit-after MS      safety limit: if the program still runs MS milliseconds later, it shuts
//                      down as after QUIT and the run exits with status 3
//
// The clock advances 1 ms each time the program polls the mouse or the keyboard, so `wait`
// counts polls, not the time the program spends drawing. Input commands take effect one per
// poll; after a pointer move or a button change the next input waits until the program has
// read the mouse (at most 100 polls). Every press and release is thus seen by the program's
// polling loops in order, and a run repeats exactly. `snap` and `state` act at once: put a
// `wait` before them to let the program react to the input first. The pointer is clamped to
// the range the program has set, as a real mouse is; while the middle button is held each
// move is also a drag by the distance from the last position asked for, one window pixel per
// device pixel. The keyboard holds 15 keystrokes; while
// it is full the next key waits for the program to read one (at most 1000 polls, then it is
// typed anyway and lost, as on a PC).
//
// A line that cannot be parsed stops the run before it starts, naming the line (exit status
// 4). When the script ends while the program still runs, the program shuts down as after QUIT
// and the run exits with status 2.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.h"

constexpr int kScriptEndedStatus = 2;
constexpr int kScriptTimeLimitStatus = 3;
constexpr int kScriptErrorStatus = 4;
// Virtual milliseconds each poll lets pass.
constexpr uint64_t kScriptStepMs = 1;
constexpr int kScriptClickMs = 50;
// Polls a mouse change waits for the program to read the mouse before the script goes on.
constexpr uint64_t kScriptMouseHoldPolls = 100;
// Polls a key waits for room in a full keyboard buffer.
constexpr uint64_t kScriptKeyHoldPolls = 1000;

enum class ScriptOp : uint8_t {
    Wait,
    Move,
    MovePx,
    Down,
    Up,
    Key,
    Snap,
    State,
    QuitAfter,
    Wheel,
    Drop
};

// Button bits of down and up beyond the driver's left (1) and right (2).
constexpr int kScriptMiddle = 4;
constexpr int kScriptShift = 8;

struct ScriptCommand {
    ScriptOp op = ScriptOp::Wait;
    int line = 0;      // 1-based line of the script
    int a = 0, b = 0;  // ms; coordinates; button bit; wheel notches (up positive)
    KeyStroke key;     // Key
    std::string path;  // Snap, State, Drop: already joined to the script's folder
    bool operator==(const ScriptCommand&) const = default;
};

struct Script {
    std::vector<ScriptCommand> commands;  // click and type already broken into steps
};

// Parses a script; folder is where relative paths point. On failure error names the line
// ("script line 3: ...") and false is returned.
bool parseScript(std::string_view text, const std::string& folder, Script& script,
                 std::string& error);
// Reads and parses the script file; its folder is the base of relative paths.
bool loadScript(const std::string& path, Script& script, std::string& error);

// How the script ended the run, for the caller's exit status.
struct ScriptOutcome {
    bool finished = false;  // the script raised the quit request
    int exitStatus = 0;     // kScriptEndedStatus or kScriptTimeLimitStatus
    std::string message;
};

struct ScriptBackend : Backend {
    Script script;
    // Writes the state dump to the given path; installed by the program, which knows its state.
    std::function<void(const std::string& path)> stateHook;
    ScriptOutcome outcome;

    size_t next = 0;
    uint64_t clock = 0;
    uint64_t resumeAt = 0;
    std::optional<uint64_t> deadline;
    uint64_t pollsAfterFinish = 0;
    bool mouseUnseen = false;  // the last mouse change has not been read yet
    uint64_t readsAtMouseChange = 0;
    uint64_t heldPolls = 0;
    uint64_t keyHeldPolls = 0;               // polls the next key has waited for room
    std::optional<std::array<int, 2>> hand;  // the last position asked for, unclamped

    void pollEvents(Device& dev) override;
    void idle(Device& dev) override;
    uint64_t nowMs() override { return clock; }
    void tone(int hertz, int ms) override;
};

// Writes the composited screen as a PNG; false with a message on failure.
bool snapScreen(const Device& dev, const std::string& path, std::string& error);
