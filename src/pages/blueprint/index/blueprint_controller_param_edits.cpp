// Node parameters from typed text, with their dynamic ports kept consistent.
#include "pages/blueprint/index/blueprint_controller.h"

namespace kw {}  // namespace kw
