// The scripted backend: parser, event order on the virtual clock, run endings, dumps, snaps.
#include "platform/backend_script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>

#include "png_read.h"

namespace {

namespace fs = std::filesystem;

// Builds an expected command with the unused fields at zero or empty. The line is the line in the
// script, counted from 1, and not the position in the command list.
ScriptCommand cmd(ScriptOp op, int line, int a = 0, int b = 0, KeyStroke key = {},
                  std::string path = {}) {
    return {op, line, a, b, key, std::move(path)};
}

// EXPECT is used because an ASSERT cannot stand in a function that returns a value. After a parse
// error the caller still gets a script, with no commands in it. Relative paths are joined to the
// folder.
Script parsed(std::string_view text, const std::string& folder = "/scripts") {
    Script script;
    std::string error;
    EXPECT_TRUE(parseScript(text, folder, script, error)) << error;
    return script;
}

// A program stand-in: the device on a VGA screen driven by a script.
struct ScriptRun {
    // The device is given the addresses of the two members above it, so a run must stay where it
    // was made and not be copied. As dev is declared last it is destroyed first, while both are
    // still there.
    Framebuffer fb = makeFramebuffer(Adapter::Vga);
    ScriptBackend backend;
    Device dev;
    explicit ScriptRun(std::string_view text, Adapter adapter = Adapter::Vga) {
        // The screen for the chosen adapter must be in place before it is attached and before
        // mouseReset, which works on the attached device.
        fb = makeFramebuffer(adapter);
        backend.script = parsed(text);
        attachScreen(dev, &fb);
        attachBackend(dev, &backend);
        mouseReset(dev);
    }
};

struct TempDir {
    // The process id keeps test programs running side by side apart. Two of these alive in one
    // process would share the folder, and the first to go would delete it for both; the tests make
    // one at a time.
    fs::path path = fs::temp_directory_path() / ("resview_script_" + std::to_string(getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------

TEST(ScriptBackendParse, EveryCommand) {
    const Script s = parsed(
        "# a demo\n"
        "\n"
        "wait 200\r\n"
        "move 500 250\n"
        "  movepx 12 34  \n"
        "down left\n"
        "up right\n"
        "click\n"
        "click right\n"
        "key Up\n"
        "key q\n"
        "type a b\n"
        "snap out/pic.png\n"
        "state /abs/dump.json\n"
        "quit-after 5000\n");
    // One line may give several commands with the same line number: a click becomes press, a wait
    // of 50 ms and release, and typing gives one key per character. The left button is 1 and the
    // right one 2. The absolute path is left as it is, while the relative one gets the folder in
    // front.
    const std::vector<ScriptCommand> expected{
        cmd(ScriptOp::Wait, 3, 200),
        cmd(ScriptOp::Move, 4, 500, 250),
        cmd(ScriptOp::MovePx, 5, 12, 34),
        cmd(ScriptOp::Down, 6, 1),
        cmd(ScriptOp::Up, 7, 2),
        cmd(ScriptOp::Down, 8, 1),
        cmd(ScriptOp::Wait, 8, 50),
        cmd(ScriptOp::Up, 8, 1),
        cmd(ScriptOp::Down, 9, 2),
        cmd(ScriptOp::Wait, 9, 50),
        cmd(ScriptOp::Up, 9, 2),
        cmd(ScriptOp::Key, 10, 0, 0, {kScanUp, true}),
        cmd(ScriptOp::Key, 11, 0, 0, {'q', false}),
        cmd(ScriptOp::Key, 12, 0, 0, {'a', false}),
        cmd(ScriptOp::Key, 12, 0, 0, {' ', false}),
        cmd(ScriptOp::Key, 12, 0, 0, {'b', false}),
        cmd(ScriptOp::Snap, 13, 0, 0, {}, "/scripts/out/pic.png"),
        cmd(ScriptOp::State, 14, 0, 0, {}, "/abs/dump.json"),
        cmd(ScriptOp::QuitAfter, 15, 5000),
    };
    EXPECT_EQ(s.commands, expected);
}

TEST(ScriptBackendParse, WheelMiddleShiftAndDrop) {
    Script bad;
    std::string error;
    EXPECT_FALSE(parseScript("drop a b.res\n", "/scripts", bad, error));  // one name, no blanks
    const Script good = parsed("wheel up\nwheel down 3\ndown middle\nup shift\ndrop /tmp/c.ins\n");
    // The wheel count is signed, up being positive, and is 1 when left out. The middle button and
    // Shift go through the same down and up commands as the other buttons, with codes of their
    // own.
    const std::vector<ScriptCommand> expected = {
        cmd(ScriptOp::Wheel, 1, 1),
        cmd(ScriptOp::Wheel, 2, -3),
        cmd(ScriptOp::Down, 3, kScriptMiddle),
        cmd(ScriptOp::Up, 4, kScriptShift),
        cmd(ScriptOp::Drop, 5, 0, 0, {}, "/tmp/c.ins"),
    };
    EXPECT_EQ(good.commands, expected);
    const Script relative = parsed("drop x.res\n", "/scripts");
    ASSERT_EQ(relative.commands.size(), 1u);
    EXPECT_EQ(relative.commands[0].path, "/scripts/x.res");
}

TEST(ScriptBackendRun, MovesWithTheMiddleButtonHeldAreDrags) {
    // Only the moves between the middle press and its release count. From 100,100 to 130,90 gives
    // 30,-10; from 130 to 125 gives -5,0 with Shift held. The move to 10,10 comes after the
    // release and adds nothing.
    ScriptRun run(
        "movepx 100 100\ndown middle\nmovepx 130 90\ndown shift\nmovepx 125 90\n"
        "up shift\nup middle\nmovepx 10 10\nwheel up 2\nwheel down\ndrop f.res\n"
        "wait 5\n");
    std::vector<DragStep> drags;
    while (!quitRequested(run.dev)) {
        mouseRead(run.dev);
        const PointerGestures& g = run.dev.gestures;
        // takeDrag also clears the gathered movement; otherwise the same step would be pushed
        // again at the next reading.
        if (g.dragX != 0 || g.dragY != 0) drags.push_back(takeDrag(run.dev));
    }
    ASSERT_EQ(drags.size(), 2u);
    EXPECT_EQ(std::tuple(drags[0].windowX, drags[0].windowY, drags[0].shift),
              std::tuple(30, -10, false));
    EXPECT_EQ(std::tuple(drags[1].deviceX, drags[1].deviceY, drags[1].shift),
              std::tuple(-5, 0, true));
    EXPECT_EQ(run.dev.mouse.x, 10);       // the drawn pointer went along all the time
    EXPECT_EQ(run.dev.mouse.buttons, 0);  // the driver's buttons never saw the middle one
    // Two steps up and one down are added together before the program asks.
    EXPECT_EQ(takeWheel(run.dev), 1);
    EXPECT_EQ(takeDrop(run.dev), std::optional<std::string>("/scripts/f.res"));
    EXPECT_FALSE(takeDrop(run.dev));
}

TEST(ScriptBackendParse, TypeKeepsTheRestOfTheLine) {
    // One blank ends the command word and the rest is typed, here with a leading and a trailing
    // blank. The hash is typed too and starts no comment. The two UTF-8 bytes of Å become the
    // single code 0x8F, its place in code page 437.
    const Script s = parsed("type  x# \xC3\x85 \n");
    std::string keys;
    for (const ScriptCommand& c : s.commands) keys += static_cast<char>(c.key.code);
    EXPECT_EQ(keys, " x# \x8F ");
}

TEST(ScriptBackendParse, CommentAfterACommand) {
    // A hash after a blank starts a comment once a command has its arguments. In the third line
    // the first hash is the argument of key, and the second one starts the comment.
    const Script s = parsed("click   # File : opens the dialog\nwait 20 #\nkey # # the key\n");
    const std::vector<ScriptCommand> expected{
        cmd(ScriptOp::Down, 1, 1),
        cmd(ScriptOp::Wait, 1, 50),
        cmd(ScriptOp::Up, 1, 1),
        cmd(ScriptOp::Wait, 2, 20),
        cmd(ScriptOp::Key, 3, 0, 0, {'#', false}),
    };
    EXPECT_EQ(s.commands, expected);
}

TEST(ScriptBackendParse, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        int line;
    };
    // World coordinates end at 1000, commands are case-sensitive, and a hash inside a word is no
    // comment but a bad number. A click takes no middle button although down does. The euro sign
    // is refused because it has no code on this keyboard.
    const Case cases[] = {
        {"wait", 1},
        {"# note\n\nwait -1", 3},
        {"wait 10ms", 1},
        {"wait 1 2", 1},
        {"move 1001 5", 1},
        {"move 5", 1},
        {"move a b", 1},
        {"movepx -1 0", 1},
        {"down thumb", 1},
        {"click middle", 1},
        {"wheel", 1},
        {"wheel left", 1},
        {"wheel up 0", 1},
        {"wheel down 2 3", 1},
        {"drop", 1},
        {"drop a b", 1},
        {"wait 1\nup", 2},
        {"click left right", 1},
        {"key", 1},
        {"key Foo", 1},
        {"key a b", 1},
        {"type", 1},
        {"type \xE2\x82\xAC", 1},
        {"snap", 1},
        {"state a b", 1},
        {"jump 3", 1},
        {"quit-after soon", 1},
        {"Wait 5", 1},
        {"move 1 2#3", 1},
    };
    for (const Case& c : cases) {
        Script script;
        std::string error;
        EXPECT_FALSE(parseScript(c.text, "", script, error)) << c.text;
        // Searching backwards from position 0 can only match at the very start, so this asks
        // whether the message begins with the text.
        EXPECT_EQ(error.rfind("script line " + std::to_string(c.line) + ": ", 0), 0u)
            << c.text << " -> " << error;
        // Nothing of a bad script is kept: in "wait 1" followed by "up", the good first line is
        // dropped as well, so no half script can be run.
        EXPECT_TRUE(script.commands.empty());
    }
}

TEST(ScriptBackendParse, LoadResolvesPathsAgainstTheScriptsFolder) {
    TempDir dir;
    const fs::path file = dir.path / "demo.txt";
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before loadScript opens the file.
    std::ofstream(file) << "snap pic.png\n";
    Script script;
    std::string error;
    ASSERT_TRUE(loadScript(file.string(), script, error)) << error;
    ASSERT_EQ(script.commands.size(), 1u);
    EXPECT_EQ(script.commands[0].path, (dir.path / "pic.png").string());

    EXPECT_FALSE(loadScript((dir.path / "missing.txt").string(), script, error));
    EXPECT_NE(error.find("missing.txt"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------

TEST(ScriptBackendRun, PollingLoopSeesEveryPressAndReleaseInOrder) {
    ScriptRun run("movepx 10 20\ndown left\nup left\nclick right\nkey Up\ntype ab\nwait 5\n");
    struct Change {
        int buttons;
        uint64_t at;
    };
    std::vector<Change> changes;
    std::vector<int> keys;
    int last = 0;
    // Declared outside the loop because the last reading is checked afterwards, for the place of
    // the pointer.
    MouseReading r;
    while (!quitRequested(run.dev)) {
        r = mouseRead(run.dev);
        // Records changes and not readings, so a press held over many readings counts once. A
        // press and release falling between two readings would be lost here, and the count of four
        // would fail.
        if (r.buttons != last) changes.push_back({r.buttons, nowMs(run.dev)});
        last = r.buttons;
        while (keyPressed(run.dev)) keys.push_back(readKey(run.dev));
    }
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0].buttons, 1);
    EXPECT_EQ(changes[1].buttons, 0);
    EXPECT_EQ(changes[2].buttons, 2);
    EXPECT_EQ(changes[3].buttons, 0);
    EXPECT_EQ(changes[3].at - changes[2].at, 50u);  // click: press, 50 ms, release
    // An extended key is read in two steps, first 0 and then its scan code, so Up gives 0 and 72
    // while letters give one entry.
    EXPECT_EQ(keys, (std::vector<int>{0, 72, 'a', 'b'}));
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, 20);
    EXPECT_TRUE(run.backend.outcome.finished);
    EXPECT_EQ(run.backend.outcome.exitStatus, kScriptEndedStatus);
    EXPECT_FALSE(run.backend.outcome.message.empty());
}

TEST(ScriptBackendRun, ProgramThatNeverReadsTheMouseIsNotHeldUp) {
    ScriptRun run("down left\nup left\nkey x\n");
    // The program goes straight to the keyboard. The press and the release must both give up
    // waiting for a mouse reading, or the key after them would never come.
    EXPECT_EQ(readKey(run.dev), 'x');
    EXPECT_EQ(run.dev.mouse.buttons, 0);
    EXPECT_LE(nowMs(run.dev), 3 * kScriptMouseHoldPolls);
}

TEST(ScriptBackendRun, TypingAheadWaitsForRoomInTheKeyboard) {
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";
    ScriptRun run("type " + text + "\n");
    // More than enough polls for the 36 keys to be sent with nobody reading. The ones that find no
    // room must wait in the script, not be dropped, and keep their order.
    for (int i = 0; i < 300; ++i) pollDevice(run.dev);  // busy: reads nothing for a while
    std::string got;
    while (!quitRequested(run.dev))
        while (keyPressed(run.dev)) got += static_cast<char>(readKey(run.dev));
    EXPECT_EQ(got, text);
}

TEST(ScriptBackendRun, LastKeyArrivesBeforeTheScriptEnds) {
    ScriptRun run("key Esc\n");
    int seenAt = -1, quitAt = -1;
    for (int poll = 0; poll < 100 && quitAt < 0; ++poll) {
        pollDevice(run.dev);
        // Notes the first poll that finds the key in the queue without taking it out, so the key
        // can still be read after the loop.
        if (seenAt < 0 && !run.dev.keys.empty()) seenAt = poll;
        if (quitRequested(run.dev)) quitAt = poll;
    }
    EXPECT_EQ(readKey(run.dev), kEscape);
    ASSERT_GE(seenAt, 0);
    // Strictly earlier: a program that stops as soon as the run ends must have had at least one
    // poll with the key in its hands.
    EXPECT_LT(seenAt, quitAt);
    EXPECT_EQ(run.backend.outcome.exitStatus, kScriptEndedStatus);
}

TEST(ScriptBackendRun, QuitAfterEndsARunThatGoesOnTooLong) {
    ScriptRun run("wait 10\nquit-after 100\nwait 100000\n");
    while (!quitRequested(run.dev)) idle(run.dev);
    EXPECT_EQ(run.backend.outcome.exitStatus, kScriptTimeLimitStatus);
    // The limit counts from the moment its command is reached and not from the start: first poll
    // at 1, the wait ends at 11, the run at 111. The long wait behind it is cut short.
    EXPECT_EQ(nowMs(run.dev), 1 + 10 + 100u);  // the first poll is at 1 ms
    // Waiting loops give up once the run is over.
    EXPECT_EQ(readKey(run.dev), 0);
}

TEST(ScriptBackendRun, ProgramThatQuitsByItselfLeavesTheOutcomeAlone) {
    ScriptRun run("quit-after 1000\nwait 10\nkey q\nwait 100000\n");
    // The run stops at the key, with the time limit still pending and the long wait not over.
    // Neither may touch the outcome, which keeps its starting values.
    while (readKey(run.dev) != 'q') {
    }
    EXPECT_FALSE(quitRequested(run.dev));
    EXPECT_FALSE(run.backend.outcome.finished);
    EXPECT_EQ(run.backend.outcome.exitStatus, 0);
}

TEST(ScriptBackendRun, WorldMovesLandOnTheGraphicsPixels) {
    struct Case {
        Adapter adapter;
        int x, y, px, py;
    };
    // World y runs upwards and pixel y downwards, so the world origin is the bottom left pixel.
    // For 750,2 on EGA, x is 0.75 * 639 = 479.25, giving 479, and y is 349 - 0.002 * 349 = 348.3,
    // giving 348.
    const Case cases[] = {
        {Adapter::Vga, 500, 500, 320, 240},  {Adapter::Ega, 500, 500, 320, 174},
        {Adapter::Mono, 500, 500, 360, 174}, {Adapter::Vga, 0, 0, 0, 479},
        {Adapter::Vga, 1000, 1000, 639, 0},  {Adapter::Ega, 750, 2, 479, 348},
    };
    for (const Case& c : cases) {
        ScriptRun run("move " + std::to_string(c.x) + " " + std::to_string(c.y) + "\n", c.adapter);
        const MouseReading r = mouseRead(run.dev);
        EXPECT_EQ(r.x, c.px) << c.x << "," << c.y;
        EXPECT_EQ(r.y, c.py) << c.x << "," << c.y;
    }
}

TEST(ScriptBackendRun, MovesStayInsideTheProgramsRange) {
    ScriptRun run("movepx 500 5\n");
    // The ranges are set before the first reading, as the script moves the pointer only while the
    // device is polled. The move to 500,5 is then pulled to the nearest allowed place, 200,50.
    mouseSetXRange(run.dev, 100, 200);
    mouseSetYRange(run.dev, 50, 60);
    const MouseReading r = mouseRead(run.dev);
    EXPECT_EQ(r.x, 200);
    EXPECT_EQ(r.y, 50);
}

TEST(ScriptBackendRun, StateDumpsSeeTheTonesSinceThePreviousDump) {
    ScriptRun run("wait 10\nstate one.json\nwait 10\nstate two.json\n");
    struct Dump {
        std::string path;
        std::vector<ToneRecord> tones;
        bool clockStood;
    };
    std::vector<Dump> dumps;
    run.backend.stateHook = [&](const std::string& path) {
        // The program reads its devices while it dumps; that must not run the script on.
        const uint64_t t = nowMs(run.dev);
        // These calls would normally carry the script forward. Inside the hook the clock has to
        // stand still, or a dump could start the next command before it is finished.
        mouseRead(run.dev);
        keyPressed(run.dev);
        dumps.push_back({path, takeTones(run.dev), nowMs(run.dev) == t});
    };
    // Played before the script starts, so the tone belongs to the first dump. takeTones empties
    // the list, which is why the second dump finds none.
    playTone(run.dev, 1000, 5);
    while (!quitRequested(run.dev)) idle(run.dev);
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps[0].path, "/scripts/one.json");
    EXPECT_EQ(dumps[0].tones, (std::vector<ToneRecord>{{1000, 5}}));
    EXPECT_TRUE(dumps[0].clockStood);
    EXPECT_EQ(dumps[1].path, "/scripts/two.json");
    EXPECT_TRUE(dumps[1].tones.empty());
}

TEST(ScriptBackendRun, SnapWritesThePictureWithThePointer) {
    TempDir dir;
    const std::string shot = (dir.path / "shot.png").string();
    const std::string bad = (dir.path / "no" / "such" / "dir.png").string();
    ScriptRun run("movepx 100 100\nwait 2\nsnap " + shot + "\nsnap " + bad + "\nwait 1\n");
    std::fill(run.fb.pixels.begin(), run.fb.pixels.end(), 1);
    mouseShow(run.dev);
    ::testing::internal::CaptureStderr();
    while (!quitRequested(run.dev)) idle(run.dev);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("script line 4"), std::string::npos) << messages;

    PngPixels shotPixels;
    ASSERT_TRUE(readPngFile(shot, shotPixels));
    ASSERT_EQ(shotPixels.width, 640);
    ASSERT_EQ(shotPixels.height, 480);
    const std::vector<Rgb>& pixels = shotPixels.pixels;
    // Composed after the run, yet comparable: since the snap neither the framebuffer nor the
    // pointer has changed.
    const Picture expected = composePicture(run.dev);
    ASSERT_EQ(pixels.size(), expected.pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(pixels[i].r, expected.pixels[i].r) << i;
        ASSERT_EQ(pixels[i].g, expected.pixels[i].g) << i;
        ASSERT_EQ(pixels[i].b, expected.pixels[i].b) << i;
    }
    // The arrow's white body sits below and right of the hot spot at (100, 100).
    const Rgb body = pixels[101 * 640 + 100];
    EXPECT_EQ(body.r, 255);
    EXPECT_EQ(body.g, 255);
    EXPECT_EQ(body.b, 255);
    // The same place, row 101 and column 100, still holds the fill colour: the pointer is laid
    // over the composed picture and never drawn into the program's own pixels.
    EXPECT_EQ(run.fb.pixels[101 * 640 + 100], 1);  // and not in the framebuffer
}
