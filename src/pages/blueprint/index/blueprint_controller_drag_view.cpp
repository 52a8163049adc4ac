// Dragging and selecting nodes, panning and zooming the canvas.
#include "pages/blueprint/index/blueprint_controller.h"

namespace kw {}  // namespace kw
