#include "pages/blueprint/index/blueprint_controller.h"

namespace kw {}  // namespace kw
