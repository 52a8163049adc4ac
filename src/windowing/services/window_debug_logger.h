#pragma once

#include "engine/ui_engine.h"
#include "windowing/models/app_window_entry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace kw {

// One-line texts for a window diagnostics log. The log is kept disabled:
// nothing writes these lines; they exist for a developer who turns it on.
class WindowDebugLogger {
 public:
  static constexpr bool kEnabled = false;

  static QString describeEntry(const AppWindowEntry& entry);
  static QString describeEntries(const std::vector<AppWindowEntry>& entries);
  static QString describeWindowIds(const QStringList& windowIds);
  static QString describeViewWindowMap(const std::vector<std::pair<qint64, QString>>& viewMap);
  static QString describeViewIds(const std::vector<qint64>& viewIds);
  static QString describeViews(const QList<UiEngine::ViewMetrics>& views);
};

}  // namespace kw
