// Creating, resizing, collapsing, entering and leaving canvas groups.
#include "pages/blueprint/index/blueprint_controller.h"

namespace kw {}  // namespace kw
