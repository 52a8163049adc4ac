#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace kw {

// The opener of a mount's order-record window. The window is not built
// yet: it answers that it is not available and opens nothing.
class BluePrintsOrderPage {
 public:
  // Nothing for a blank mount id. context: where the notice shows.
  static QCoro::Task<void> openWindow(QString mountId, std::optional<QString> parentWindowId,
                                      QObject* context = nullptr);
};

}  // namespace kw
