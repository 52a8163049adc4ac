#include "jov_view_chart/core/chart_pointer_mode.h"

#include "jov_view_chart/core/enum_names.h"

namespace kw {
namespace {

constexpr std::array<const char16_t*, 2> kPointerModeNames{u"crosshair", u"mouse"};

}  // namespace

QString enumName(ChartPointerMode value) { return detail::enumNameAt(kPointerModeNames, value); }

std::optional<ChartPointerMode> parseChartPointerMode(const QString& name) {
  return detail::parseEnumName<ChartPointerMode>(kPointerModeNames, name);
}

}  // namespace kw
