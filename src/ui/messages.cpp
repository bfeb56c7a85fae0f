// Errors shown on the text console.
#include "ui/messages.h"

#include "platform/device.h"
#include "ui/input.h"
#include "ui/message_text.h"

void showReaderError(Ui& ui, int number, std::string_view message, std::string_view path) {
    beep(ui, 1000, 100);
    Device& dev = *ui.dev;
    setConsoleColour(dev, 4);
    consoleWrite(dev, "ERROR #" + std::to_string(number) + " : ");
    setConsoleColour(dev, 3);
    consoleWrite(dev, withCodePagePath(message, path));
    consoleWrite(dev, "\n");
    setConsoleColour(dev, 7);
    consoleWrite(dev, "Press any key to continue > ");
    waitForKey(dev);
    consoleWrite(dev, "\n");
}
