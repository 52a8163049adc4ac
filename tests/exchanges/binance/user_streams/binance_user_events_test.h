#pragma once

#include "common/values/app_constants.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/binance/binance_value_readers.h"
#include "foundation/json_writer.h"
#include "services/order/order_lists_fixture.h"
#include "support/fixtures.h"

namespace kw::test {

// A row's number and text, as the mappers' tests compare them.
inline double num(const Value& r, const char* key) { return r.value(QString::fromLatin1(key)).toDouble(); }
inline QString text(const Value& r, const char* key) { return binance::valueText(r.value(QString::fromLatin1(key))); }

// The order service of the lists fixture with one Binance account ("id:1")
// and the Binance service that writes the account's pushes into it. The
// fake exchange's position fetch is held, so a scheduled snapshot refresh
// shows as a call and never replaces the pushed rows.
class BinanceUserEventsTest : public OrderListsFixture {
 protected:
  BinanceUserEventsTest() {
    AppConstants::apiAccount().assign({row({{"id", 1}, {"platform", "Binance"}, {"apiKey", kListsApiKey},
                                            {"apiSecret", kListsSecret}})});
    positionsGate = exchange(QStringLiteral("Binance")).hold(QStringLiteral("positions"));
  }
  ~BinanceUserEventsTest() override {
    positionsGate.complete();
    settle();
    AppConstants::apiAccount().clear();
  }

  static Value event(const char* file, const char* variant) {
    return fixture(QStringLiteral("binance"), QString::fromLatin1(file), QString::fromLatin1(variant));
  }
  // The event as the stream delivers it: JSON text.
  void push(const Value& payload, bool futures) {
    binance.handleUserWsEvent(service, kAccount, WebSocketFrame(json::writeText(payload)), futures);
    settle();
  }
  void pushText(const QString& text, bool futures) {
    binance.handleUserWsEvent(service, kAccount, WebSocketFrame(text), futures);
    settle();
  }
  int positionFetches() { return exchange(QStringLiteral("Binance")).calls[QStringLiteral("positions")]; }
  // The account's rows of a list.
  ValueList rowsOf(const ObservableList<Value>& list) const {
    ValueList out;
    for (const Value& r : list.items()) {
      if (r.value(QStringLiteral("accountKey")).toString() == kAccount) out.push_back(r);
    }
    return out;
  }

  static inline const QString kAccount = QStringLiteral("id:1");
  BinanceService binance;
  Completion positionsGate;
};

}  // namespace kw::test
