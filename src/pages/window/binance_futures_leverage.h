#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace kw {

// Sets the futures leverage of a symbol on Binance with the account's
// "apiKey" and "apiSecret", which go to the exchange only as secrets. True
// once the exchange took it. A refusal, or no Binance service, shows a
// warning "invalid_leverage" in `context` with the exchange's message (else
// "please_retry_later") and gives false; so does a wait after which the
// owner's guard or the context is gone, without an alert.
QCoro::Task<bool> setBinanceFuturesLeverage(LifetimeGuard guard, QPointer<QWidget> context, Value account,
                                            QString symbol, int leverage);

}  // namespace kw
