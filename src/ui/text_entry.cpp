// One-line text entry fields with a blinking cursor, and integer and real number fields.
#include "ui/text_entry.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/text_format.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"

namespace {

constexpr int kCellWidth = 8;  // the bitmap font at its normal size
constexpr int kMaxField = 255;
constexpr int kCursorShownMs = 150;
constexpr int kCursorHiddenMs = 100;
constexpr int kLeftAlone = 1;

// Pixel position of a field and its drawing colour.
struct Field {
    int x = 0;
    int y = 0;
    int colour = 0;
};

void drawCell(Ui& ui, const Field& f, int cell, std::string_view text) {
    gfxOutTextXY(ui.gfx, f.x + kCellWidth * cell, f.y, text);
}

void drawCell(Ui& ui, const Field& f, int cell, char c) {
    drawCell(ui, f, cell, std::string_view(&c, 1));
}

// Lets the time pass, but not past a waiting key, a left click or a quit request: a short
// click would otherwise come and go unseen while the cursor blinks.
void blinkWait(Ui& ui, int ms) {
    Device& dev = *ui.dev;
    const uint64_t start = nowMs(dev);
    while (nowMs(dev) - start < static_cast<uint64_t>(ms)) {
        if (keyWaiting(ui) || mouseButtonsAre(ui, kLeftAlone) || quitRequested(dev)) return;
        idle(dev);
    }
}

// The field editor: keys of the allowed set up to maxLen, Backspace; Enter or a left click
// ends it (after the button is released). A quit request ends it with what was typed. Given
// `escaped`, Esc ends it too and says so there; otherwise Esc beeps like any other key.
std::string editField(Ui& ui, const Field& f, int maxLen, const CharacterSet& allowed,
                      bool* escaped = nullptr) {
    Device& dev = *ui.dev;
    maxLen = std::clamp(maxLen, 0, kMaxField);
    setPenColour(ui, 0);
    for (int i = 0; i <= maxLen; ++i) drawCell(ui, f, i, kSolidBlock);
    setPenColour(ui, f.colour);
    std::string text;
    int count = 0;
    for (;;) {
        setPenColour(ui, 0);
        if (!keyWaiting(ui)) blinkWait(ui, kCursorShownMs);
        drawCell(ui, f, count, '_');
        setPenColour(ui, f.colour);
        if (!keyWaiting(ui)) blinkWait(ui, kCursorHiddenMs);
        drawCell(ui, f, count, '_');

        const bool keyDown = keyWaiting(ui);
        const bool clicked = mouseButtonsAre(ui, kLeftAlone);
        if (clicked) break;
        if (!keyDown) {
            if (quitRequested(dev)) break;
            continue;
        }
        const uint8_t key = readKeyCode(ui);
        if (escaped && key == kEscape) {
            *escaped = true;
            break;
        }
        if (count < maxLen && allowed[key]) {
            setPenColour(ui, 0);
            drawCell(ui, f, count, '_');
            text += static_cast<char>(key);
            setPenColour(ui, f.colour);
            drawCell(ui, f, count, static_cast<char>(key));
            ++count;
        }
        if (key == kKeyBackspace && count > 0) {
            setPenColour(ui, 0);
            drawCell(ui, f, count, '_');
            drawCell(ui, f, count - 1, text.back());
            text.pop_back();
            --count;
            setPenColour(ui, f.colour);
        }
        if (!allowed[key] && key != kKeyBackspace && key != kKeyEnter) beep(ui, 500, 10);
        if (key == kKeyEnter) break;
    }
    int buttons = 0, px = 0, py = 0;
    readMouse(ui, buttons, px, py);
    while ((buttons & kLeftAlone) && !quitRequested(dev)) {
        idle(dev);
        readMouse(ui, buttons, px, py);
    }
    setPenColour(ui, 0);
    drawCell(ui, f, count, '_');
    setPenColour(ui, f.colour);
    return text;
}

// Text fields draw on the full screen whatever viewport the caller has, and leave it as it was.
struct FieldFrame {
    Ui& ui;
    GraphicsState saved;
    Field field;
    FieldFrame(Ui& u, int x, int y) : ui(u), saved(saveGraphicsState(u)) {
        setViewport(ui, 0, 0, 1000, 1000);
        field = {worldToColumn(ui, x), worldToRow(ui, y), ui.gfx.colour};
    }
    ~FieldFrame() { restoreGraphicsState(ui, saved); }
    FieldFrame(const FieldFrame&) = delete;
    FieldFrame& operator=(const FieldFrame&) = delete;
};

// Decimal number: leading blanks, an optional sign, digits and, for reals, a point with a
// fraction; nothing may follow. At least one digit.
bool wellFormed(std::string_view s, bool real) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            ++digits;
        } else if (real && s[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits > 0;
}

bool parseInteger(const std::string& s, int32_t& value) {
    if (!wellFormed(s, false)) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool parseReal(const std::string& s, double& value) {
    if (!wellFormed(s, true)) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    return errno != ERANGE;
}

// Asks until the text is a number inside the bounds (inclusive; both 0: any number).
template <typename T, typename Parse>
T editNumber(Ui& ui, int x, int y, int maxLen, T minimum, T maximum, const CharacterSet& allowed,
             Parse parse) {
    FieldFrame frame(ui, x, y);
    const bool anyValue = minimum == 0 && maximum == 0;
    for (;;) {
        const std::string text = editField(ui, frame.field, maxLen, allowed);
        T value{};
        if (parse(text, value) && (anyValue || (value >= minimum && value <= maximum)))
            return value;
        // Keys typed ahead still count; only an empty keyboard gives way to quitting.
        if (quitRequested(*ui.dev) && !keyWaiting(ui)) return anyValue ? T{0} : minimum;
        setPenColour(ui, 0);
        drawCell(ui, frame.field, 0, text + "_");
        setPenColour(ui, frame.field.colour);
        beep(ui, 600, 20);
        beep(ui, 300, 10);
    }
}

}  // namespace

CharacterSet anyCharacterSet() {
    CharacterSet set;
    for (int c = 32; c <= 254; ++c) set.set(static_cast<size_t>(c));
    return set;
}

CharacterSet numberTextSet() {
    CharacterSet set = realSet();
    set.set(' ');
    return set;
}

CharacterSet integerSet() {
    CharacterSet set;
    set.set('-');
    for (char c = '0'; c <= '9'; ++c) set.set(static_cast<unsigned char>(c));
    return set;
}

CharacterSet realSet() {
    CharacterSet set = integerSet();
    set.set('.');
    return set;
}

std::string editText(Ui& ui, int x, int y, int maxLen, const CharacterSet& allowed) {
    FieldFrame frame(ui, x, y);
    return editField(ui, frame.field, maxLen, allowed);
}

std::optional<std::string> editTextOrEscape(Ui& ui, int x, int y, int maxLen,
                                            const CharacterSet& allowed) {
    FieldFrame frame(ui, x, y);
    bool escaped = false;
    std::string text = editField(ui, frame.field, maxLen, allowed, &escaped);
    if (escaped) return std::nullopt;
    return text;
}

int32_t editInteger(Ui& ui, int x, int y, int maxLen, int32_t minimum, int32_t maximum) {
    return editNumber<int32_t>(ui, x, y, maxLen, minimum, maximum, integerSet(), parseInteger);
}

double editReal(Ui& ui, int x, int y, int maxLen, double minimum, double maximum) {
    return editNumber<double>(ui, x, y, maxLen, minimum, maximum, realSet(), parseReal);
}
