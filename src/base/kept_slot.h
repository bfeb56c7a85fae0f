// A cache held by an object that is copied now and then: the copy starts empty, so two objects
// never share one cache and a copy never pays for duplicating it.
#pragma once

#include <memory>

template <class T>
struct KeptSlot {
    std::shared_ptr<T> held;
    KeptSlot() = default;
    KeptSlot(const KeptSlot&) {}
    KeptSlot(KeptSlot&&) noexcept = default;
    KeptSlot& operator=(const KeptSlot&) { return *this; }
    KeptSlot& operator=(KeptSlot&&) noexcept = default;
    ~KeptSlot() = default;
    T& get() {
        if (!held) held = std::make_shared<T>();
        return *held;
    }
};
