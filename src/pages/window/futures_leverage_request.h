#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace kw {

// Sets the futures leverage of a symbol on the account's exchange where its
// registration says the exchange takes it by a request
// (TradePlatformRouter::setsFuturesLeverage), with the account's "apiKey"
// and "apiSecret", which go to the exchange only as secrets. True once the
// exchange took it, and at once for an exchange that takes none. A refusal,
// or no service of that exchange, shows a warning "invalid_leverage" in
// `context` with the exchange's message (else "please_retry_later") and
// gives false; so does a wait after which the owner's guard or the context
// is gone, without an alert.
QCoro::Task<bool> requestFuturesLeverage(LifetimeGuard guard, QPointer<QWidget> context, Value account,
                                         QString platform, QString symbol, int leverage);

}  // namespace kw
