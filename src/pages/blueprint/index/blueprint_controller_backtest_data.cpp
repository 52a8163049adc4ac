#include "pages/blueprint/index/blueprint_controller.h"

namespace kw {

QCoro::Task<std::vector<KLineEntity>> BlueprintController::fetchBacktestKlineRows(QString, QString, QString, QString,
                                                                                 int, std::optional<qint64>,
                                                                                 std::optional<qint64>) {
  co_return std::vector<KLineEntity>{};
}

BacktestSeriesBuffers BlueprintController::extractBacktestSeriesBuffers(const std::vector<KLineEntity>&) {
  return {};
}

}  // namespace kw
