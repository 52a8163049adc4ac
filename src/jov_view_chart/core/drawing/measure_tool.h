#pragma once

#include "jov_view_chart/core/drawing/base_tool.h"

namespace kw {

// Measures the price and time between two presses; every answer is the
// base tool's.
class MeasureTool final : public BaseTool {};

}  // namespace kw
