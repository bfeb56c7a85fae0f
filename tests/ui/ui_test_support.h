// Test rig for the toolkit and everything drawn on it: a fresh Ui with graphics open on a
// chosen adapter, the global device reset around it, and a scripted backend fed from inline
// script text (see platform/backend_script.h for the commands).
//
//   TestUi t(Adapter::Vga, "move 800 500\nclick\n");
//   uint8_t key = 0;
//   int n = chooseButton(t.ui, key);
//   EXPECT_EQ(t.pixel(320, 240), 0);
//
// When the script has run out the backend raises the quit request, so every loop of the
// toolkit returns instead of waiting for ever; a test whose code must still see input after
// the last command ends the script with a `wait`.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend_script.h"
#include "platform/device.h"
#include "platform/framebuffer.h"
#include "platform/gfx.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/ui.h"

struct TestUi {
    ScriptBackend backend;
    std::unique_ptr<Ui> owned = std::make_unique<Ui>(device());  // the screen must not move
    Ui& ui = *owned;

    // Start-up as the program does it: mouse, keyboard and tone, fonts, buttons, graphics.
    explicit TestUi(Adapter adapter = Adapter::Vga, std::string_view script = {}) {
        device() = Device{};
        attachBackend(*ui.dev, &backend);
        resetMouse(ui);
        initKeyboardAndTone(ui);
        registerLinkedGraphics(ui);
        removeAllButtons(ui);
        std::string error;
        EXPECT_TRUE(openGraphics(ui, adapter, error)) << error;
        resetMouse(ui);
        play(script);
    }
    ~TestUi() { device() = Device{}; }
    TestUi(const TestUi&) = delete;
    TestUi& operator=(const TestUi&) = delete;

    // Replaces whatever is left of the script with this one and lifts an earlier quit request,
    // so one test can drive several loops in turn.
    void play(std::string_view script) {
        std::string error;
        Script parsed;
        EXPECT_TRUE(parseScript(script, "", parsed, error)) << error;
        backend.script = std::move(parsed);
        backend.next = 0;
        backend.resumeAt = backend.clock;
        backend.outcome = {};
        backend.pollsAfterFinish = 0;
        backend.mouseUnseen = false;
        ui.dev->quitRequested = false;
    }

    // Screen pixel (absolute device coordinates, whatever the viewport); -1 outside.
    int pixel(int px, int py) const {
        const Framebuffer& fb = ui.gfx.fb;
        if (px < 0 || py < 0 || px >= fb.width || py >= fb.height) return -1;
        return fb.pixels[static_cast<size_t>(py) * fb.width + px];
    }
    // Pixel under a world point.
    int worldPixel(int x, int y) const { return pixel(worldToColumn(ui, x), worldToRow(ui, y)); }
    // Pixels of the colour in the inclusive screen rectangle.
    int count(int left, int top, int right, int bottom, int colour) const {
        int n = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) n += pixel(x, y) == colour;
        return n;
    }
    // Pixels that are not 0 in the inclusive screen rectangle.
    int lit(int left, int top, int right, int bottom) const {
        return (right - left + 1) * (bottom - top + 1) - count(left, top, right, bottom, 0);
    }
    // Tones sounded since the previous call, as (hertz, ms) pairs.
    std::vector<ToneRecord> tones() { return takeTones(*ui.dev); }
    // Pointer straight to a world point, without the script (for tests that poll once).
    void pointAt(int x, int y) { feedMouseMove(*ui.dev, worldToColumn(ui, x), worldToRow(ui, y)); }
    // Screen pixels that differ from the reference picture in the inclusive rectangle.
    int differences(const Framebuffer& reference, int left, int top, int right, int bottom) const {
        int n = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                n += pixel(x, y) != reference.pixels[static_cast<size_t>(y) * reference.width + x];
        return n;
    }
};

// A black screen of the adapter with the bitmap-font text drawn at a screen pixel: what a
// text should look like, to compare against.
inline Framebuffer referenceText(Adapter adapter, int px, int py, HorizontalJustify horizontal,
                                 VerticalJustify vertical, int colour, std::string_view text) {
    GraphicsDevice g;
    gfxOpen(g, adapter);
    gfxSetTextJustify(g, horizontal, vertical);
    gfxSetColour(g, colour);
    gfxOutTextXY(g, px, py, text);
    return g.fb;
}
