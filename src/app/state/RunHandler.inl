#pragma once

#include <exception>

#include "platform/Errors.h"

namespace efir {

template <typename Handler>
bool runHandler(ErrorReport& report, Handler&& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        report.show(e.what());
        return false;
    }
}

}  // namespace efir
