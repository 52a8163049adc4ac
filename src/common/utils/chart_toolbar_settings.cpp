#include "common/utils/chart_toolbar_settings.h"

#include <utility>

namespace kw {
namespace {

std::shared_ptr<ChartToolbarSettings>& installed() {
  static std::shared_ptr<ChartToolbarSettings> settings;
  return settings;
}

}  // namespace

ChartToolbarSettings* ChartToolbarSettings::current() { return installed().get(); }

std::shared_ptr<ChartToolbarSettings> ChartToolbarSettings::install(std::shared_ptr<ChartToolbarSettings> settings) {
  return std::exchange(installed(), std::move(settings));
}

}  // namespace kw
