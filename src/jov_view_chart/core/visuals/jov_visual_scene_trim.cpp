#include "jov_view_chart/core/visuals/jov_visual_scene_trim.h"

#include "jov_view_chart/core/visuals/jov_visual_scene_limits.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace kw {

namespace {

using Count = qint64 JovVisualSceneTrim::*;
constexpr Count kCounts[] = {
    &JovVisualSceneTrim::layersDropped,         &JovVisualSceneTrim::nodesDropped,
    &JovVisualSceneTrim::paneNodesDropped,      &JovVisualSceneTrim::pointsDropped,
    &JovVisualSceneTrim::textShapeItemsDropped, &JovVisualSceneTrim::tableRowsDropped,
    &JovVisualSceneTrim::tableCellsDropped,     &JovVisualSceneTrim::nonFiniteItemsDropped,
    &JovVisualSceneTrim::farAnchorItemsDropped, &JovVisualSceneTrim::sizesClamped,
    &JovVisualSceneTrim::widthsClamped,         &JovVisualSceneTrim::styleNumbersReset,
    &JovVisualSceneTrim::textsCleaned,
};
static_assert(sizeof(kCounts) / sizeof(Count) * sizeof(qint64) == sizeof(JovVisualSceneTrim),
              "every count of the trim is listed");

}  // namespace

bool JovVisualSceneTrim::any() const { return *this != JovVisualSceneTrim{}; }

bool JovVisualSceneTrim::reachesBeyond(const JovVisualSceneTrim& before) const {
  return std::any_of(std::begin(kCounts), std::end(kCounts),
                     [&](Count count) { return this->*count > 0 && before.*count == 0; });
}

JovVisualSceneTrim JovVisualSceneTrim::merged(const JovVisualSceneTrim& other) const {
  JovVisualSceneTrim out = *this;
  for (Count count : kCounts) out.*count = std::max(out.*count, other.*count);
  return out;
}

QString JovVisualSceneTrim::describe() const {
  using Limits = JovVisualSceneLimits;
  const auto collect = [](std::initializer_list<std::pair<QString, qint64>> counts) {
    QStringList parts;
    for (const auto& [what, count] : counts) {
      if (count > 0) parts << what + QStringLiteral(": ") + QString::number(count);
    }
    return parts.join(QStringLiteral(", "));
  };
  const QString dropped = collect({
      {QStringLiteral("layers past %1").arg(Limits::kMaxLayers), layersDropped},
      {QStringLiteral("nodes past %1").arg(Limits::kMaxNodes), nodesDropped},
      {QStringLiteral("nodes on indicator panes past %1").arg(Limits::kMaxIndicatorPaneIndex), paneNodesDropped},
      {QStringLiteral("oldest points or spans past %1 per node").arg(Limits::kMaxPointsPerNode), pointsDropped},
      {QStringLiteral("oldest text-shape items past %1 per node").arg(Limits::kMaxTextShapeItemsPerNode),
       textShapeItemsDropped},
      {QStringLiteral("table rows past %1").arg(Limits::kMaxTableRows), tableRowsDropped},
      {QStringLiteral("table cells past %1 per row").arg(Limits::kMaxTableCellsPerRow), tableCellsDropped},
      {QStringLiteral("items with non-finite values"), nonFiniteItemsDropped},
      {QStringLiteral("items anchored past %1 candles").arg(Limits::kMaxAnchorIndex), farAnchorItemsDropped},
  });
  const QString clamped = collect({
      {QStringLiteral("marker sizes to 0-%1 px").arg(Limits::kMaxMarkerSize), sizesClamped},
      {QStringLiteral("widths to 0-%1 px").arg(Limits::kMaxWidth), widthsClamped},
      {QStringLiteral("non-finite style numbers to their defaults"), styleNumbersReset},
  });
  const QString cleaned = collect(
      {{QStringLiteral("texts made plain (control or bidi characters, longer than %1)").arg(Limits::kMaxTextLength),
        textsCleaned}});
  QStringList sections;
  if (!dropped.isEmpty()) sections << QStringLiteral("dropped ") + dropped;
  if (!clamped.isEmpty()) sections << QStringLiteral("set ") + clamped;
  if (!cleaned.isEmpty()) sections << cleaned;
  return QStringLiteral("[chart][visual-scene] limits applied: ") + sections.join(QStringLiteral("; "));
}

}  // namespace kw
