// The scripted headless backend: script parser and the virtual-clock event feed.
#include "platform/backend_script.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host_files.h"
#include "platform/png_writer.h"

namespace {

// A program that ignores the quit request would keep a scripted run alive for ever.
constexpr uint64_t kRunawayPolls = 20'000'000;

// The words are views into the given line, so they are valid only as long as its text is.
std::vector<std::string_view> splitWords(std::string_view s) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        const size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

// A word starting with # ends the command: the rest is a comment. `type` takes its whole line
// as text, and `key #` is the key itself.
void dropComment(std::vector<std::string_view>& words) {
    if (words.empty() || words[0] == "type") return;
    // For key the search starts one word later, so "key # # note" keeps the first # as the key and
    // drops the rest.
    const size_t first = words[0] == "key" ? 2 : 1;
    for (size_t n = first; n < words.size(); ++n) {
        if (words[n][0] == '#') {
            words.resize(n);
            return;
        }
    }
}

// The whole word must be a number: "-5" is accepted, while "12x", "+5" and a value too large for
// int are refused. After a refusal `value` may still have been changed, as "12x" stores 12.
bool parseInt(std::string_view word, int& value) {
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// `extra` admits middle and shift, which down and up accept and click does not. Left and right are
// bits of the mouse button state; the other two are codes that pressOrRelease handles separately.
bool parseButton(std::string_view word, int& bit, bool extra = false) {
    if (word == "left")
        bit = 1;
    else if (word == "right")
        bit = 2;
    else if (extra && word == "middle")
        bit = kScriptMiddle;
    else if (extra && word == "shift")
        bit = kScriptShift;
    else
        return false;
    return true;
}

// World coordinates to the pixel the graphics layer would use, ties to even.
int worldToColumn(int x, int maxX) {
    // On a screen 640 wide maxX is 639, so world 500 gives 319.5 and column 320.
    return static_cast<int>(std::nearbyint(x / 1000.0 * maxX));
}
int worldToRow(int y, int maxY) {
    // World y runs upwards and rows run downwards: with maxY 479, world 0 is row 479 and world
    // 1000 is row 0.
    return static_cast<int>(std::nearbyint((1000 - y) / 1000.0 * maxY));
}

// Ends the script once: the outcome is stored for the caller and the program is asked to stop.
// Later polls see outcome.finished and feed nothing more.
void finish(ScriptBackend& sb, Device& dev, int status, std::string message) {
    sb.outcome = {true, status, std::move(message)};
    dev.quitForced = true;
    requestQuit(dev);
}

// Reports a command that failed during play; the script goes on with the next one. Errors in the
// script text are caught earlier, by parseScript.
void runtimeError(const ScriptCommand& cmd, const std::string& message) {
    std::fprintf(stderr, "resview: script line %d: %s\n", cmd.line, message.c_str());
}

// A pointer position asked for; with the middle button held, also the drag to it.
void movePointer(ScriptBackend& sb, Device& dev, int x, int y) {
    // The drag is the distance from the last asked position, so it is computed before that
    // position is replaced: from 100,100 to 130,90 it is 30,-10.
    if (dev.gestures.middleDown && sb.hand) feedDrag(dev, x - (*sb.hand)[0], y - (*sb.hand)[1]);
    sb.hand = std::array<int, 2>{x, y};
    feedMouseMove(dev, x, y);
}

void pressOrRelease(ScriptBackend& sb, Device& dev, int bit, bool down) {
    if (bit == kScriptShift) {
        feedShift(dev, down);
    } else if (bit == kScriptMiddle) {
        // The drag starts where the drawn pointer is, unless the script asked for a place.
        if (down && !sb.hand) sb.hand = std::array<int, 2>{dev.mouse.x, dev.mouse.y};
        feedMiddleButton(dev, down);
    } else {
        // The feed takes the complete button state, so the other button is kept: pressing right
        // (2) while left (1) is held gives 3, and releasing left then gives 2.
        feedMouseButtons(dev, down ? (dev.mouse.buttons | bit) : (dev.mouse.buttons & ~bit));
    }
}

void feedInput(ScriptBackend& sb, Device& dev, const ScriptCommand& cmd) {
    switch (cmd.op) {
        case ScriptOp::Move: {
            // Without a screen 640 by 480 is assumed. One is subtracted because the last pixel
            // index is one less than the size. The size is read at play time, so a move follows
            // the screen in use at that moment.
            const int maxX = (dev.screen ? dev.screen->width : 640) - 1;
            const int maxY = (dev.screen ? dev.screen->height : 480) - 1;
            movePointer(sb, dev, worldToColumn(cmd.a, maxX), worldToRow(cmd.b, maxY));
            break;
        }
        case ScriptOp::MovePx:
            movePointer(sb, dev, cmd.a, cmd.b);
            break;
        case ScriptOp::Down:
        case ScriptOp::Up:
            pressOrRelease(sb, dev, cmd.a, cmd.op == ScriptOp::Down);
            break;
        case ScriptOp::Key:
            feedKeyStroke(dev, cmd.key);
            break;
        default:
            break;
    }
}

// One script line as the command parsers see it.
struct ScriptLine {
    std::string_view text;                // the whole line, for type
    std::vector<std::string_view> words;  // the command first, the comment dropped
    int number = 0;
    // This and `out` refer to objects of parseScript's caller, so a ScriptLine must not outlive
    // the parsing of its line.
    const std::string& folder;
    std::vector<ScriptCommand>& out;

    std::string name() const { return std::string(words[0]); }
    // Needs at least one word, or the subtraction wraps round; parseScript skips lines without
    // words before it builds a ScriptLine.
    size_t argc() const { return words.size() - 1; }
    ScriptCommand command(ScriptOp op) const { return {op, number, 0, 0, {}, {}}; }
};
// A command's parser: the commands pushed, or why the line is refused.
using LineParser = std::string (*)(const ScriptLine&);

std::string parseWait(const ScriptLine& l) {
    ScriptCommand cmd = l.command(l.words[0] == "wait" ? ScriptOp::Wait : ScriptOp::QuitAfter);
    // The count is tested first, so words[1] is read only when it exists. Zero is allowed.
    if (l.argc() != 1 || !parseInt(l.words[1], cmd.a) || cmd.a < 0)
        return l.name() + " needs a number of milliseconds";
    l.out.push_back(cmd);
    return {};
}

std::string parseMove(const ScriptLine& l) {
    const bool world = l.words[0] == "move";
    ScriptCommand cmd = l.command(world ? ScriptOp::Move : ScriptOp::MovePx);
    if (l.argc() != 2 || !parseInt(l.words[1], cmd.a) || !parseInt(l.words[2], cmd.b))
        return l.name() + " needs two whole numbers";
    if (world && (cmd.a < 0 || cmd.a > 1000 || cmd.b < 0 || cmd.b > 1000))
        return "move: world coordinates run from 0 to 1000";
    // World coordinates have passed the stricter test above, so this can only refuse movepx, which
    // has no upper limit here.
    if (cmd.a < 0 || cmd.b < 0) return "movepx: pixels cannot be negative";
    l.out.push_back(cmd);
    return {};
}

std::string parseDownUp(const ScriptLine& l) {
    ScriptCommand cmd = l.command(l.words[0] == "down" ? ScriptOp::Down : ScriptOp::Up);
    if (l.argc() != 1 || !parseButton(l.words[1], cmd.a, true))
        return l.name() + " needs left, right, middle or shift";
    l.out.push_back(cmd);
    return {};
}

std::string parseClick(const ScriptLine& l) {
    // Left is the default, kept when no button is named.
    int bit = 1;
    if (l.argc() > 1 || (l.argc() == 1 && !parseButton(l.words[1], bit)))
        return "click takes left, right or nothing";
    // A click becomes three commands. The wait between them lets virtual time pass with the button
    // down, so the release does not follow in the same poll.
    l.out.push_back({ScriptOp::Down, l.number, bit, 0, {}, {}});
    l.out.push_back({ScriptOp::Wait, l.number, kScriptClickMs, 0, {}, {}});
    l.out.push_back({ScriptOp::Up, l.number, bit, 0, {}, {}});
    return {};
}

std::string parseWheel(const ScriptLine& l) {
    int notches = 1;
    if (l.argc() < 1 || l.argc() > 2 || (l.words[1] != "up" && l.words[1] != "down") ||
        (l.argc() == 2 && (!parseInt(l.words[2], notches) || notches < 1)))
        return "wheel needs up or down and a number of notches";
    ScriptCommand cmd = l.command(ScriptOp::Wheel);
    // The sign carries the direction: "wheel down 3" stores -3, and "wheel up" stores 1.
    cmd.a = l.words[1] == "up" ? notches : -notches;
    l.out.push_back(cmd);
    return {};
}

// drop, snap and state: one file name, relative to the script's folder.
std::string parseFileCommand(const ScriptLine& l) {
    const std::string_view name = l.words[0];
    if (l.argc() != 1) return l.name() + " needs one file name";
    ScriptCommand cmd = l.command(name == "drop"   ? ScriptOp::Drop
                                  : name == "snap" ? ScriptOp::Snap
                                                   : ScriptOp::State);
    // The path is joined with the script's folder here, so playing the command needs no knowledge
    // of where the script was.
    cmd.path = joinPath(l.folder, std::string(l.words[1]));
    l.out.push_back(cmd);
    return {};
}

std::string parseKey(const ScriptLine& l) {
    if (l.argc() != 1) return "key needs one key";
    ScriptCommand cmd = l.command(ScriptOp::Key);
    if (!keyFromName(l.words[1], cmd.key)) return "unknown key \"" + std::string(l.words[1]) + "\"";
    l.out.push_back(cmd);
    return {};
}

// The rest of the line after one separator, blanks included, one key a character.
std::string parseType(const ScriptLine& l) {
    // Only blanks can stand before the command, so the first match is the command itself. One
    // separator is then removed: "type", two blanks and "a" give the keys blank and "a".
    const size_t at = l.text.find(l.words[0]) + l.words[0].size();
    std::string_view rest = l.text.substr(at);
    if (!rest.empty()) rest.remove_prefix(1);
    if (rest.empty()) return "type needs text";
    std::string cp;
    size_t badAt = 0;
    // The whole text is converted before any key is pushed, so a character without a code refuses
    // the line without leaving part of it behind.
    if (!cp437FromUtf8(rest, cp, badAt))
        return "type: character " + std::to_string(badAt) + " has no code in the PC character set";
    for (char c : cp)
        l.out.push_back({ScriptOp::Key, l.number, 0, 0, {static_cast<uint8_t>(c)}, {}});
    return {};
}

struct ScriptCommandName {
    std::string_view name;
    LineParser parse;
};
// The size must follow the list: a further row does not compile until it is raised, and a size too
// large leaves a row with an empty name and a null parser. Commands that share a parser are told
// apart inside it by their first word.
constexpr std::array<ScriptCommandName, 13> kScriptCommands{{
    {"wait", parseWait},
    {"quit-after", parseWait},
    {"move", parseMove},
    {"movepx", parseMove},
    {"down", parseDownUp},
    {"up", parseDownUp},
    {"click", parseClick},
    {"wheel", parseWheel},
    {"drop", parseFileCommand},
    {"key", parseKey},
    {"type", parseType},
    {"snap", parseFileCommand},
    {"state", parseFileCommand},
}};

std::string parseLine(const ScriptLine& l) {
    for (const ScriptCommandName& c : kScriptCommands)
        if (c.name == l.words[0]) return c.parse(l);
    return "unknown command \"" + l.name() + "\"";
}

}  // namespace

bool parseScript(std::string_view text, const std::string& folder, Script& script,
                 std::string& error) {
    // Commands of an earlier parse are dropped, and a refused line clears the list again, so a
    // failed script never plays in part.
    script.commands.clear();
    int lineNo = 0;
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // A carriage return from a CR LF line ending would otherwise stick to the last word or
        // become a typed key.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::vector<std::string_view> words = splitWords(line);
        dropComment(words);
        if (!words.empty() && words[0][0] != '#') {
            const std::string why =
                parseLine({line, std::move(words), lineNo, folder, script.commands});
            // An empty text means that the line was accepted.
            if (!why.empty()) {
                error = "script line " + std::to_string(lineNo) + ": " + why;
                script.commands.clear();
                return false;
            }
        }
        if (end == text.size()) break;
    }
    error.clear();
    return true;
}

bool loadScript(const std::string& path, Script& script, std::string& error) {
    // Binary mode leaves the line endings as they are in the file; parseScript deals with the
    // carriage returns.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the script " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return parseScript(text.str(), folder, script, error);
}

// Each poll moves the virtual clock one fixed step, so the script's timing depends on how often
// the program polls and not on real time. A poll feeds at most one input command; whatever cannot
// run yet stays at `next` and is tried again at the following poll.
void ScriptBackend::pollEvents(Device& dev) {
    clock += kScriptStepMs;
    if (outcome.finished) {
        // The program gets this many further polls to stop by itself before the process is ended
        // with the script's status.
        if (++pollsAfterFinish == kRunawayPolls) {
            std::fprintf(stderr, "resview: the program did not stop after the script ended\n");
            std::exit(outcome.exitStatus);
        }
        return;
    }
    // Tested before the wait below, so a long wait cannot put off the time limit.
    if (deadline && clock >= *deadline) {
        finish(*this, dev, kScriptTimeLimitStatus, "script time limit (quit-after) reached");
        return;
    }
    if (clock < resumeAt) return;
    // A mouse change counts as seen once the program has read the mouse since, or after
    // kScriptMouseHoldPolls polls without a read, so a program that never reads the mouse cannot
    // stall the script.
    if (mouseUnseen &&
        (dev.mouseReads != readsAtMouseChange || ++heldPolls >= kScriptMouseHoldPolls))
        mouseUnseen = false;
    if (next >= script.commands.size()) {
        // The end waits for the last mouse change to be seen; otherwise the quit could overtake a
        // final button release.
        if (!mouseUnseen)
            finish(*this, dev, kScriptEndedStatus,
                   "script ended while the program was still running");
        return;
    }
    const auto mouseChanged = [&] {
        mouseUnseen = true;
        readsAtMouseChange = dev.mouseReads;
        heldPolls = 0;
    };
    // Commands that feed no input, such as quit-after, snap, state or a wait of 0, run one after
    // another in the same poll; the input commands return after feeding.
    while (next < script.commands.size()) {
        const ScriptCommand& cmd = script.commands[next];
        const bool input = cmd.op == ScriptOp::Move || cmd.op == ScriptOp::MovePx ||
                           cmd.op == ScriptOp::Down || cmd.op == ScriptOp::Up ||
                           cmd.op == ScriptOp::Key || cmd.op == ScriptOp::Wheel ||
                           cmd.op == ScriptOp::Drop;
        // Without this hold a press and its release could both be fed between two reads of the
        // mouse, and the program would miss the click.
        if (input && mouseUnseen) return;
        // A full key buffer holds the key back for a limited number of polls; after that it is fed
        // anyway so that the script moves on.
        if (cmd.op == ScriptOp::Key && dev.keys.size() >= kKeyBufferSize &&
            ++keyHeldPolls < kScriptKeyHoldPolls)
            return;
        if (cmd.op == ScriptOp::Key) keyHeldPolls = 0;
        // Advanced before the switch because many cases return from it; a command left at `next`
        // would run again.
        ++next;
        // Only pointer moves and down or up commands have to be seen by a mouse read; keys, wheel
        // and drop do not hold back what follows.
        if (input && cmd.op != ScriptOp::Key && cmd.op != ScriptOp::Wheel &&
            cmd.op != ScriptOp::Drop)
            mouseChanged();
        switch (cmd.op) {
            case ScriptOp::Wait:
                // Counted from this poll's clock; the commands after it resume at the first poll
                // whose clock has reached the sum.
                resumeAt = clock + static_cast<uint64_t>(cmd.a);
                if (cmd.a > 0) return;
                break;
            case ScriptOp::QuitAfter:
                // The limit runs from the moment the command is played, not from the start of the
                // script, and a later quit-after replaces an earlier one.
                deadline = clock + static_cast<uint64_t>(cmd.a);
                break;
            case ScriptOp::Move:
            case ScriptOp::MovePx:
            case ScriptOp::Down:
            case ScriptOp::Up:
            case ScriptOp::Key:
                feedInput(*this, dev, cmd);
                return;
            case ScriptOp::Wheel:
                feedWheel(dev, cmd.a);
                return;
            case ScriptOp::Drop:
                feedDrop(dev, cmd.path);
                return;
            case ScriptOp::Snap: {
                std::string error;
                // A picture that cannot be written is reported and the script continues, with its
                // exit status unchanged.
                if (!snapScreen(dev, cmd.path, error)) runtimeError(cmd, error);
                break;
            }
            case ScriptOp::State:
                if (stateHook)
                    stateHook(cmd.path);
                else
                    runtimeError(cmd, "no state dump in this program");
                break;
        }
    }
}

// Does not sleep, so a scripted run goes as fast as the program polls.
void ScriptBackend::idle(Device&) {}

void ScriptBackend::tone(int, int) {}

bool snapScreen(const Device& dev, const std::string& path, std::string& error) {
    if (!dev.screen) {
        error = "no screen to snap";
        return false;
    }
    // The picture is composed from the device state at this moment, so a snap shows what has been
    // drawn up to this poll.
    const Picture pic = composePicture(dev);
    return writePng(path, pic.width, pic.height, pic.pixels, error);
}
