#pragma once

#include "foundation/service_registry.h"
#include "jov_view_chart/core/jov_trade_line.h"
#include "trading/trade_line_interaction_callbacks.h"
#include "trading/trade_line_interaction_context.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <vector>

namespace kw {

// Turns a dropped or removed chart trade line into an order change. Charts
// use the registered one, else this stand-in: resolving lines to orders is
// not written yet, so every change is reported as not available, its
// pending value dropped and the lines synchronised again.
class TradeLineInteractionCoordinator : public Service {
 public:
  // The stand-in's reports; plain texts until the coordinator is written.
  static inline const QString kCommitNotAvailable =
      QStringLiteral("Changing an order by its chart line is not available yet");
  static inline const QString kRemoveNotAvailable =
      QStringLiteral("Cancelling an order by its chart line is not available yet");

  // The registered coordinator, else the stand-in.
  static TradeLineInteractionCoordinator& current();

  virtual QCoro::Task<void> commitTradeLine(TradeLineInteractionContext context, std::vector<JovTradeLine> lines,
                                            JovTradeLineChangeDetails details, JovTradeLine previousLine,
                                            TradeLineInteractionCallbacks callbacks);
  virtual QCoro::Task<void> removeTradeLine(TradeLineInteractionContext context, std::vector<JovTradeLine> lines,
                                            JovTradeLineRemoveDetails details, TradeLineInteractionCallbacks callbacks);
};

}  // namespace kw
