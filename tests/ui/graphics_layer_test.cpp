// World coordinates over the device: conversions on every adapter, viewports, the remembered
// text settings, the two-colour pen and saving and restoring the drawing state.
#include "ui/graphics_layer.h"

#include <gtest/gtest.h>

#include "ui_test_support.h"

namespace {

struct Conversion {
    Adapter adapter;
    int world;
    int column;  // of world x
    int row;     // of world y
};

// Ties go to the even pixel: 319.5 -> 320, 174.5 -> 174, 359.5 -> 360, 173.5 -> 174.
constexpr Conversion kConversions[] = {
    {Adapter::Vga, 0, 0, 479},     {Adapter::Vga, 1000, 639, 0},   {Adapter::Vga, 500, 320, 240},
    {Adapter::Vga, 2, 1, 478},     {Adapter::Vga, 748, 478, 121},  {Adapter::Vga, 750, 479, 120},
    {Adapter::Vga, 996, 636, 2},   {Adapter::Ega, 0, 0, 349},      {Adapter::Ega, 1000, 639, 0},
    {Adapter::Ega, 500, 320, 174}, {Adapter::Ega, 250, 160, 262},  {Adapter::Mono, 0, 0, 347},
    {Adapter::Mono, 1000, 719, 0}, {Adapter::Mono, 500, 360, 174}, {Adapter::Mono, 751, 540, 86},
};

struct MousePoint {
    Adapter adapter;
    int px, py;
    int x, y;
};

constexpr MousePoint kMousePoints[] = {
    {Adapter::Vga, 639, 479, 1000, 0},   {Adapter::Vga, 0, 0, 0, 1000},
    {Adapter::Vga, 320, 240, 501, 499},  {Adapter::Ega, 639, 349, 1000, 0},
    {Adapter::Ega, 320, 174, 501, 501},  {Adapter::Mono, 719, 347, 1000, 0},
    {Adapter::Mono, 360, 174, 501, 499},
};

}  // namespace

TEST(GraphicsLayerConversion, WorldToPixelOnEveryAdapter) {
    for (const Conversion& c : kConversions) {
        TestUi t(c.adapter);
        SCOPED_TRACE(testing::Message() << "adapter " << int(c.adapter) << " world " << c.world);
        EXPECT_EQ(worldToColumn(t.ui, c.world), c.column);
        EXPECT_EQ(worldToRow(t.ui, c.world), c.row);
    }
}

TEST(GraphicsLayerConversion, MousePixelToWorldOnEveryAdapter) {
    for (const MousePoint& m : kMousePoints) {
        TestUi t(m.adapter);
        SCOPED_TRACE(testing::Message()
                     << "adapter " << int(m.adapter) << " pixel " << m.px << "," << m.py);
        EXPECT_EQ(columnToWorld(t.ui, m.px), m.x);
        EXPECT_EQ(rowToWorld(t.ui, m.py), m.y);
        // The same through the mouse driver.
        feedMouseMove(*t.ui.dev, m.px, m.py);
        int x = -1, y = -1;
        getMousePosition(t.ui, x, y);
        EXPECT_EQ(x, m.x);
        EXPECT_EQ(y, m.y);
    }
}

TEST(GraphicsLayerConversion, CornersOfTheWorldAreTheScreenCorners) {
    for (Adapter a : {Adapter::Vga, Adapter::Ega, Adapter::Mono}) {
        TestUi t(a);
        setPenColour(t.ui, 7);
        drawLine(t.ui, 0, 0, 0, 0);
        drawLine(t.ui, 1000, 1000, 1000, 1000);
        const int maxX = t.ui.gfx.fb.width - 1, maxY = t.ui.gfx.fb.height - 1;
        const int lit = a == Adapter::Mono ? 1 : 7;
        EXPECT_EQ(t.pixel(0, maxY), lit);
        EXPECT_EQ(t.pixel(maxX, 0), lit);
        EXPECT_EQ(t.lit(0, 0, maxX, maxY), 2);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(GraphicsLayerViewport, WorldRectangleBecomesDevicePixels) {
    TestUi t;
    setViewport(t.ui, 2, 2, 748, 996);
    const Viewport& vp = t.ui.gfx.viewport;
    EXPECT_EQ(vp.left, 1);
    EXPECT_EQ(vp.top, 2);
    EXPECT_EQ(vp.right, 478);
    EXPECT_EQ(vp.bottom, 478);
    EXPECT_TRUE(vp.clip);

    // Inverted, or reaching outside the screen: the previous viewport stays.
    setViewport(t.ui, 500, 0, 100, 1000);
    setViewport(t.ui, 0, 0, 1100, 1000);
    EXPECT_EQ(t.ui.gfx.viewport.left, 1);
    EXPECT_EQ(t.ui.gfx.viewport.right, 478);
}

TEST(GraphicsLayerViewport, ClearFillsOnlyTheViewportAndDrawingIsClipped) {
    TestUi t;
    setViewport(t.ui, 0, 0, 1000, 1000);
    gfxSetColour(t.ui.gfx, 5);
    gfxBar(t.ui.gfx, 0, 0, 639, 479);
    setViewport(t.ui, 0, 0, 750, 1000);  // columns 0..479
    clearViewport(t.ui);
    EXPECT_EQ(t.count(0, 0, 479, 479, 0), 480 * 480);
    EXPECT_EQ(t.count(480, 0, 639, 479, 5), 160 * 480);

    // Absolute world drawing in the full-screen viewport; a line leaving the structure
    // viewport stops at its edge.
    setPenColour(t.ui, 2);
    drawLine(t.ui, 0, 500, 1000, 500);
    EXPECT_EQ(t.count(0, 240, 479, 240, 2), 480);
    EXPECT_EQ(t.count(480, 240, 639, 240, 2), 0);
}

TEST(GraphicsLayerDrawing, BoxAndTextLandOnTheConvertedPixels) {
    TestUi t;
    setPenColour(t.ui, 7);
    drawBox(t.ui, 760, 800, 998, 850);  // columns 486..638, rows 72..96
    EXPECT_EQ(t.pixel(486, 72), 7);
    EXPECT_EQ(t.pixel(638, 96), 7);
    EXPECT_EQ(t.pixel(562, 72), 7);
    EXPECT_EQ(t.pixel(486, 84), 7);
    EXPECT_EQ(t.lit(487, 73, 637, 95), 0);
    EXPECT_EQ(t.lit(0, 0, 639, 479), 2 * 153 + 2 * 23);

    TestUi u;
    setPenColour(u.ui, 3);
    drawText(u.ui, 500, 500, "Hello");  // the resting layout: left, vertically centred
    const Framebuffer want = referenceText(Adapter::Vga, 320, 240, HorizontalJustify::Left,
                                           VerticalJustify::Centre, 3, "Hello");
    EXPECT_EQ(u.differences(want, 0, 0, 639, 479), 0);
}

// ---------------------------------------------------------------------------------------------

TEST(GraphicsLayerPen, TwoColourScreenDrawsEveryNonZeroColourAsOne) {
    TestUi mono(Adapter::Mono);
    setPenColour(mono.ui, 9);
    EXPECT_EQ(mono.ui.gfx.colour, 1);
    drawLine(mono.ui, 0, 500, 1000, 500);
    EXPECT_EQ(mono.count(0, 174, 719, 174, 1), 720);
    setPenColour(mono.ui, 0);
    EXPECT_EQ(mono.ui.gfx.colour, 0);
    drawLine(mono.ui, 0, 500, 1000, 500);
    EXPECT_EQ(mono.lit(0, 0, 719, 347), 0);

    TestUi vga;
    setPenColour(vga.ui, 9);
    EXPECT_EQ(vga.ui.gfx.colour, 9);
}

TEST(GraphicsLayerState, OpenLeavesCopyModeRestingLayoutAndAConfinedMouse) {
    TestUi t(Adapter::Ega);
    EXPECT_EQ(t.ui.currentWriteMode, 0);
    EXPECT_EQ(t.ui.gfx.writeMode, WriteMode::Copy);
    EXPECT_EQ(t.ui.gfx.text.horizontal, HorizontalJustify::Left);
    EXPECT_EQ(t.ui.gfx.text.vertical, VerticalJustify::Centre);
    EXPECT_EQ(t.ui.dev->screen, &t.ui.gfx.fb);
    EXPECT_EQ(t.ui.labelFont, 2);

    confineMouse(t.ui, 760, 100, 998, 900);  // columns 486..638, rows 35..314
    feedMouseMove(*t.ui.dev, 0, 349);
    int x = 0, y = 0;
    getMousePosition(t.ui, x, y);
    EXPECT_EQ(x, columnToWorld(t.ui, 486));
    EXPECT_EQ(y, rowToWorld(t.ui, 314));
    EXPECT_EQ(t.ui.dev->mouse.minY, 35);
    EXPECT_EQ(t.ui.dev->mouse.maxX, 638);
}

TEST(GraphicsLayerState, FontSizeBeforeRegistrationChangesNothing) {
    Device dev;
    Ui ui(dev);
    std::string error;
    ASSERT_TRUE(openGraphics(ui, Adapter::Vga, error));
    setTextFontSize(ui, 2, 4);
    EXPECT_EQ(ui.currentFont, 0);
    EXPECT_EQ(ui.currentCharSize, 0);
    EXPECT_EQ(ui.gfx.text.font, kBitmapFont);
    EXPECT_EQ(ui.gfx.text.charSize, 0);

    // Once registered, the size goes through and the library's direction is kept.
    registerLinkedGraphics(ui);
    setTextLayout(ui, 1, 0, 1);
    setTextFontSize(ui, ui.labelFont, 4);
    EXPECT_EQ(ui.currentFont, ui.labelFont);
    EXPECT_EQ(ui.currentCharSize, 4);
    EXPECT_EQ(ui.gfx.text.font, ui.labelFont);
    EXPECT_EQ(ui.gfx.text.direction, TextDirection::Vertical);
}

TEST(GraphicsLayerState, TextLayoutKeepsTheRememberedFontNotTheLibrarys) {
    TestUi t;
    setTextFont(t.ui, t.ui.labelFont, 0, 4);
    gfxSetTextStyle(t.ui.gfx, kBitmapFont, TextDirection::Horizontal, 0);
    setTextLayout(t.ui, 0, 1, 2);
    EXPECT_EQ(t.ui.gfx.text.font, t.ui.labelFont);
    EXPECT_EQ(t.ui.gfx.text.charSize, 4);
    EXPECT_EQ(t.ui.gfx.text.horizontal, HorizontalJustify::Centre);
    EXPECT_EQ(t.ui.gfx.text.vertical, VerticalJustify::Top);
}

TEST(GraphicsLayerState, SaveAndRestoreRoundTrip) {
    TestUi t;
    setTextFont(t.ui, t.ui.labelFont, 1, 4);
    gfxSetTextJustify(t.ui.gfx, HorizontalJustify::Right, VerticalJustify::Bottom);
    gfxSetViewport(t.ui.gfx, 10, 20, 300, 400, false);
    gfxSetLineStyle(t.ui.gfx, LineStyle::User, 0xA5A5, kThickWidth);
    setPenColour(t.ui, 12);
    setWriteMode(t.ui, 1);
    const GraphicsState saved = saveGraphicsState(t.ui);
    EXPECT_EQ(saved.font, t.ui.labelFont);
    EXPECT_EQ(saved.direction, 1);
    EXPECT_EQ(saved.charSize, 4);
    EXPECT_EQ(saved.horizontal, 2);
    EXPECT_EQ(saved.vertical, 0);
    EXPECT_EQ(saved.left, 10);
    EXPECT_EQ(saved.top, 20);
    EXPECT_EQ(saved.right, 300);
    EXPECT_EQ(saved.bottom, 400);
    EXPECT_FALSE(saved.clip);
    EXPECT_EQ(saved.lineStyle, 4);
    EXPECT_EQ(static_cast<uint16_t>(saved.linePattern), 0xA5A5);
    EXPECT_EQ(saved.lineThickness, kThickWidth);
    EXPECT_EQ(saved.colour, 12);
    EXPECT_EQ(saved.writeMode, 1);

    setTextFont(t.ui, 0, 0, 0);
    gfxSetTextJustify(t.ui.gfx, HorizontalJustify::Left, VerticalJustify::Top);
    setViewport(t.ui, 0, 0, 1000, 1000);
    gfxSetLineStyle(t.ui.gfx, LineStyle::Solid, 0xFFFF, kNormalWidth);
    setPenColour(t.ui, 3);
    setWriteMode(t.ui, 0);
    restoreGraphicsState(t.ui, saved);
    EXPECT_EQ(saveGraphicsState(t.ui), saved);
    EXPECT_EQ(t.ui.gfx.writeMode, WriteMode::Xor);
    EXPECT_FALSE(t.ui.gfx.viewport.clip);
}
