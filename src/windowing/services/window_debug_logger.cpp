/*
 * Turns window entries, id lists, view maps and view sizes into short one-line texts, with square
 * brackets around lists and braces around the map.
 */
#include "windowing/services/window_debug_logger.h"

namespace kw {

QString WindowDebugLogger::describeEntry(const AppWindowEntry& entry) {
  // The four-argument arg() fills all markers in one pass, so a window id that itself contains
  // "%2" is not substituted again. An entry without a view prints "view=-".
  return QStringLiteral("%1(scene=%2, view=%3, state=%4)")
      .arg(entry.windowId(), sceneKey(entry.scene()),
           entry.viewId() ? QString::number(*entry.viewId()) : QStringLiteral("-"),
           lifecycleStateName(entry.lifecycleState()));
}

QString WindowDebugLogger::describeEntries(const std::vector<AppWindowEntry>& entries) {
  QStringList parts;
  for (const AppWindowEntry& e : entries) parts << describeEntry(e);
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString WindowDebugLogger::describeWindowIds(const QStringList& windowIds) {
  return QLatin1Char('[') + windowIds.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString WindowDebugLogger::describeViewWindowMap(const std::vector<std::pair<qint64, QString>>& viewMap) {
  QStringList parts;
  // View 3 showing main_window reads "3->main_window", in the order of the vector; an empty map
  // gives "{}".
  for (const auto& [view, window] : viewMap) parts << QString::number(view) + QStringLiteral("->") + window;
  return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString WindowDebugLogger::describeViewIds(const std::vector<qint64>& viewIds) {
  QStringList parts;
  for (qint64 id : viewIds) parts << QString::number(id);
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString WindowDebugLogger::describeViews(const QList<UiEngine::ViewMetrics>& views) {
  QStringList parts;
  for (const auto& v : views) {
    // Chained arg() calls are fine here because numbers cannot introduce new markers: view 2 at
    // 800 by 600 pixels gives "2:800x600".
    parts << QStringLiteral("%1:%2x%3").arg(v.viewId).arg(v.physicalSize.width()).arg(v.physicalSize.height());
  }
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace kw
