#include "jov_view_chart/core/visuals/jov_visual_scene_trim.h"

#include "jov_view_chart/core/visuals/jov_visual_scene_limits.h"

#include <QStringList>

namespace kw {

bool JovVisualSceneTrim::any() const { return *this != JovVisualSceneTrim{}; }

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
