#pragma once

#include <exception>

#include "platform/Errors.h"
#include "state/HandlerDepth.h"

namespace efir {

template <typename Handler>
bool runHandler(ErrorReport& report, Handler&& handler) {
    const HandlerDepth::Scope scope;
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        report.show(e.what());
        return false;
    }
}

}  // namespace efir
