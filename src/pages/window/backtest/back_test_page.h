#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace kw {

// What a backtest window is opened with.
struct BackTestLaunch {
  QString blueprintId{};
  QString blueprintName{};
  QString contractMode{};
  qint64 endTimeMs = 0;
  QString interval{};
  QString marketType{};
  double initialCapital = 0;
  double leverage = 0;
  double margin = 0;
  qint64 startTimeMs = 0;
  QString symbol{};

  bool operator==(const BackTestLaunch&) const = default;
};

// The backtest window's opener. The window is not built yet: it answers
// that it is not available and opens nothing.
class BackTestPage {
 public:
  // context: where the notice shows (the application's current window when null).
  static QCoro::Task<void> openWindow(BackTestLaunch launch, QObject* context = nullptr);
};

}  // namespace kw
