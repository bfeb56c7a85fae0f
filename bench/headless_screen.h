// The program's 640 x 480 picture without a window, for the drawing benchmarks.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/device.h"
#include "ui/graphics_layer.h"
#include "ui/ui.h"

struct Screen {
    std::unique_ptr<Ui> ui = std::make_unique<Ui>(device());
    Screen() {
        device() = Device{};
        registerLinkedGraphics(*ui);
        std::string error;
        if (!openGraphics(*ui, Adapter::Vga, error)) std::abort();
    }
};
