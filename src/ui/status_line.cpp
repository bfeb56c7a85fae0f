// The ten message lines of the menu panel and the free-memory bar.
#include "ui/status_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/graphics_layer.h"
#include "ui/message_text.h"

namespace {

constexpr size_t kLineCapacity = kStatusLineChars;
constexpr int kLeft = 751;
constexpr int kFallbackLine = 6;
// Bottom edge of lines 1..10.
constexpr int kLineY[kStatusLines + 1] = {0, 270, 240, 210, 180, 150, 120, 90, 60, 30, 0};
// The bar: from its left to its right end tick at world x 755..999.
constexpr int kBarLeft = 755;
constexpr int kBarLength = 244;
constexpr int kBarY = 10;
constexpr int kTickBottom = 6;
constexpr int kTickTop = 15;
constexpr int kMemoryLine = 9;
constexpr int kSuccessColour = 10;
constexpr int kFailureColour = 4;

const std::string& blanks() {
    static const std::string line(kLineCapacity, static_cast<char>(219));
    return line;
}

}  // namespace

void showMessage(Ui& ui, int line, int colour, std::string_view text) {
    if (line < 1 || line > kStatusLines) line = kFallbackLine;
    const int y = kLineY[line];
    text = text.substr(0, kLineCapacity);
    setTextLayout(ui, 0, 0, 0);
    setPenColour(ui, 0);
    drawText(ui, kLeft, y, blanks());
    setPenColour(ui, colour);
    drawText(ui, kLeft, y, text);
    setTextLayout(ui, 0, 0, 1);
    ui.status[static_cast<size_t>(line)] = {std::string(text), static_cast<uint8_t>(colour)};
}

int statusLineBottom(int line) {
    if (line < 1 || line > kStatusLines) line = kFallbackLine;
    return kLineY[line];
}

int showPrompt(Ui& ui, int first, int colour, std::string_view text) {
    const std::vector<std::string> lines =
        messageLines(text, "", kLineCapacity, static_cast<size_t>(kStatusLines - first + 1));
    for (size_t n = 0; n < lines.size(); ++n)
        showMessage(ui, first + static_cast<int>(n), colour, lines[n]);
    return static_cast<int>(lines.size());
}

void clearPrompt(Ui& ui, int first, int lines) {
    for (int line = first; line < first + lines; ++line) showMessage(ui, line, 0, " ");
}

void showFileMessage(Ui& ui, int first, int last, bool success, std::string_view message,
                     std::string_view path) {
    const std::string shown = withCodePagePath(message, path);
    const std::vector<std::string> lines =
        messageLines(shown, toCodePage(path), kLineCapacity, static_cast<size_t>(last - first + 1));
    for (int line = first; line <= last; ++line) {
        const size_t n = static_cast<size_t>(line - first);
        showMessage(ui, line, success ? kSuccessColour : kFailureColour,
                    n < lines.size() ? std::string_view(lines[n]) : std::string_view(" "));
    }
}

void showFreeMemory(Ui& ui) {
    setTextLayout(ui, 0, 0, 0);
    setPenColour(ui, 0);
    drawText(ui, kLeft, 0, blanks());

    setPenColour(ui, 2);
    drawLine(ui, kBarLeft, kBarY, kBarLeft + kBarLength, kBarY);
    drawLine(ui, kBarLeft, kTickBottom, kBarLeft, kTickTop);
    drawLine(ui, kBarLeft + kBarLength, kTickBottom, kBarLeft + kBarLength, kTickTop);

    const double atStart = static_cast<double>(freeMemoryAtStart(*ui.dev));
    const double now = static_cast<double>(freeMemoryNow(*ui.dev));
    // The marker stays on the bar even if the figures disagree.
    const double share = atStart > 0 ? std::clamp(now / atStart, 0.0, 1.0) : 0.0;
    const int x = kBarLeft + static_cast<int>(std::nearbyint(share * kBarLength));
    setPenColour(ui, 14);
    drawLine(ui, x, kTickBottom, x, kTickTop);

    char figure[32];
    std::snprintf(figure, sizeof figure, "%.1f", now / 1000.0);
    showMessage(ui, kMemoryLine, 7, std::string(figure) + " kB free:");
}
