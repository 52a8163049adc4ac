// Project parameters and the blueprint's metadata.
#include "pages/blueprint/index/blueprint_controller.h"

namespace kw {}  // namespace kw
