// Spot open-order rows of Binance, OKX, Bybit and the terminal's own TP/SL
// groups, as the order service holds them, for the spot panel's tests.
#pragma once

#include "foundation/value.h"

#include <QString>

#include <initializer_list>
#include <utility>

namespace kw::test {

inline Value spotRow(std::initializer_list<std::pair<QString, Value>> entries) { return Value::object(entries); }

// The same row with some keys replaced or added.
inline Value withFields(Value row, std::initializer_list<std::pair<QString, Value>> entries) {
  for (const auto& [key, value] : entries) row.insert(key, value);
  return row;
}

// The three orders of one Binance OTOCO list: the working LIMIT BUY at 100,
// then its pending LIMIT_MAKER sell at 110 and STOP_LOSS_LIMIT sell
// triggered at 90, which wait with workingTime -1.
inline ValueList binanceSpotLimitWithListLegs(const QString& accountKey = QStringLiteral("id:7")) {
  const auto leg = [&](std::initializer_list<std::pair<QString, Value>> own) {
    Value row = spotRow({{"platform", "BINANCE"},
                         {"account", "main"},
                         {"accountKey", accountKey},
                         {"symbol", "BTCUSDT"},
                         {"orderListId", 9001},
                         {"listClientOrderId", "otoco-list-1"},
                         {"contingencyType", "OTO"},
                         {"timeInForce", "GTC"},
                         {"status", "NEW"},
                         {"time", 1700000000000LL},
                         {"updateTime", 1700000000000LL}});
    return withFields(row, own);
  };
  return {
      leg({{"orderId", 101},
           {"clientOrderId", "web_a1b2c3"},
           {"side", "BUY"},
           {"type", "LIMIT"},
           {"price", "100.00000000"},
           {"qty", "0.50000000"},
           {"executedQty", "0.00000000"},
           {"workingTime", 1700000000000LL}}),
      leg({{"orderId", 102},
           {"clientOrderId", "web_d4e5f6"},
           {"side", "SELL"},
           {"type", "LIMIT_MAKER"},
           {"price", "110.00000000"},
           {"qty", "0.50000000"},
           {"executedQty", "0.00000000"},
           {"workingTime", -1}}),
      leg({{"orderId", 103},
           {"clientOrderId", "web_g7h8i9"},
           {"side", "SELL"},
           {"type", "STOP_LOSS_LIMIT"},
           {"price", "89.00000000"},
           {"stopPrice", "90.00000000"},
           {"triggerPrice", "90.00000000"},
           {"qty", "0.50000000"},
           {"executedQty", "0.00000000"},
           {"workingTime", -1}}),
  };
}

// An OKX limit buy with its attached take profit and stop loss, in OKX's
// own key names.
inline Value okxSpotOrder(const QString& accountKey = QStringLiteral("id:8")) {
  const Value attached = Value(ValueList{spotRow({{"attachAlgoId", "att-1"},
                                                  {"tpTriggerPx", "70000"},
                                                  {"tpOrdPx", "-1"},
                                                  {"slTriggerPx", "60000"},
                                                  {"slOrdPx", "-1"}})});
  return spotRow({{"platform", "OKX"},
                  {"account", "okx main"},
                  {"accountKey", accountKey},
                  {"symbol", "BTC-USDT"},
                  {"ordId", "612345678901234567"},
                  {"clOrdId", "okxcl01"},
                  {"side", "buy"},
                  {"ordType", "limit"},
                  {"px", "65000"},
                  {"size", "0.01"},
                  {"accFillSz", "0.004"},
                  {"state", "live"},
                  {"status", "live"},
                  {"tgtCcy", "base_ccy"},
                  {"tpTriggerPx", "70000"},
                  {"slTriggerPx", "60000"},
                  {"attachAlgoOrds", attached},
                  {"tickSz", "0.1"},
                  {"cTime", "1700000000100"},
                  {"uTime", "0"}});
}

// A Bybit limit sell, partly filled, in Bybit's own key names.
inline Value bybitSpotOrder(const QString& accountKey = QStringLiteral("id:9")) {
  return spotRow({{"platform", "BYBIT"},
                  {"account", "bybit main"},
                  {"accountKey", accountKey},
                  {"symbol", "ETHUSDC"},
                  {"orderId", "1523456789012345678"},
                  {"orderLinkId", "bybitlink01"},
                  {"side", "Sell"},
                  {"orderType", "Limit"},
                  {"price", "3500"},
                  {"qty", "0.2"},
                  {"cumExecQty", "0.1"},
                  {"cumExecValue", "350"},
                  {"timeInForce", "GTC"},
                  {"triggerPrice", "0"},
                  {"orderFilter", "Order"},
                  {"status", "PartiallyFilled"},
                  {"updatedTime", "1700000000200"},
                  {"createdTime", "1700000000000"}});
}

// The main, take-profit and stop-loss legs of one TP/SL group placed from
// the terminal: client ids share a stem and differ in "_main", "_tp", "_sl".
inline ValueList jvTpSlGroup(const QString& accountKey = QStringLiteral("id:7")) {
  const auto leg = [&](std::initializer_list<std::pair<QString, Value>> own) {
    return withFields(spotRow({{"platform", "BITGET"},
                               {"account", "bitget main"},
                               {"accountKey", accountKey},
                               {"symbol", "SOLUSDT"},
                               {"status", "NEW"},
                               {"time", 1700000001000LL}}),
                      own);
  };
  return {
      leg({{"orderId", "b-main"},
           {"clientOrderId", "jv_spot_tpsl_1700000000999_main"},
           {"side", "BUY"},
           {"type", "LIMIT"},
           {"price", "100"},
           {"qty", "1"}}),
      leg({{"orderId", "b-tp"},
           {"clientOrderId", "jv_spot_tpsl_1700000000999_tp"},
           {"side", "SELL"},
           {"type", "LIMIT"},
           {"price", "120"},
           {"qty", "1"}}),
      leg({{"orderId", "b-sl"},
           {"clientOrderId", "jv_spot_tpsl_1700000000999_sl"},
           {"side", "SELL"},
           {"type", "MARKET"},
           {"price", "0"},
           {"triggerPrice", "80"},
           {"qty", "1"}}),
  };
}

}  // namespace kw::test
