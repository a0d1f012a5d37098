#pragma once
// Switching the whole program between TV, Radio and Play: the page control's change handler.

#include "state/Context.h"
#include "state/Views.h"

namespace efir {

// Runs the entry of the active page. The index is read anew before each branch, so a nested
// switch that changed the page makes this call run the later branch too.
void PageControl1Change(Context& ctx);

}  // namespace efir
