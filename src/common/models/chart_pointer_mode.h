#pragma once

namespace kw {

// How the pointer acts on a chart: a crosshair, or a plain mouse pointer.
enum class ChartPointerMode { crosshair, mouse };

}  // namespace kw
