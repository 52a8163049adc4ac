#pragma once

#include "foundation/observable.h"

#include <functional>

namespace kw {

// The settings a data list's cell texts are written under: the language of
// its labels and statuses, and the time zone and format of its times. Each
// change of any of them calls `changed` while `lifetime` holds, so a list
// makes its cells anew instead of showing the old setting's texts until its
// rows are next pushed.
void whenCellTextSettingsChange(const std::function<void()>& changed, Lifetime& lifetime);

}  // namespace kw
