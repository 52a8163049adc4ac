#include "jov_view_chart/core/indicators/indicator_renderer.h"

#include <atomic>

namespace kw {
namespace {

std::atomic<quint64> lastSerial{0};

}  // namespace

IndicatorRenderer::IndicatorRenderer(QString rendererType, bool isMain, double defaultPaneHeight,
                                     std::optional<QString> shortName, std::optional<QString> displayName)
    : rendererType_(std::move(rendererType)),
      isMain_(isMain),
      defaultPaneHeight_(defaultPaneHeight),
      shortName_(std::move(shortName)),
      displayName_(std::move(displayName)),
      serial_(++lastSerial) {}

std::vector<quint64> IndicatorRenderer::serialsOf(const std::vector<std::shared_ptr<IndicatorRenderer>>& renderers) {
  std::vector<quint64> serials;
  serials.reserve(renderers.size());
  for (const IndicatorRendererPtr& renderer : renderers) serials.push_back(renderer ? renderer->serial() : 0);
  return serials;
}

void IndicatorRenderer::updateData(const KLineList&) {}

std::optional<JovPriceBounds> IndicatorRenderer::boundsForRange(qint64, qint64) { return std::nullopt; }

void IndicatorRenderer::markDirty() {}

std::optional<IndicatorCrosshairValue> IndicatorRenderer::crosshairValue(int, const JovPriceBounds&, const QRectF&,
                                                                         double) const {
  return std::nullopt;
}

std::vector<IndicatorBadgeValue> IndicatorRenderer::mainBadges(const KLineList&, qint64, bool, int) { return {}; }

std::vector<IndicatorBadgeValue> IndicatorRenderer::paneBadges(const KLineList&, qint64, bool, int) { return {}; }

std::optional<JovPriceBounds> IndicatorRenderer::computeBounds(std::span<const KLineEntity>) { return std::nullopt; }

}  // namespace kw
