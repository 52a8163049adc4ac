#include "support/bitget/bitget_imitation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The public instrument lists in Bitget v2's documented forms: every field
// text, the contracts' margin coins a list.
namespace kw::test {

namespace {

QJsonObject spotRow(const BitgetInstrument& i) {
  return QJsonObject{{QStringLiteral("symbol"), i.symbol},
                     {QStringLiteral("baseCoin"), i.baseCoin},
                     {QStringLiteral("quoteCoin"), i.quoteCoin},
                     {QStringLiteral("minTradeAmount"), i.minTradeNum},
                     {QStringLiteral("maxTradeAmount"), QStringLiteral("10000")},
                     {QStringLiteral("takerFeeRate"), QStringLiteral("0.001")},
                     {QStringLiteral("makerFeeRate"), QStringLiteral("0.001")},
                     {QStringLiteral("pricePrecision"), QString::number(i.pricePlace)},
                     {QStringLiteral("quantityPrecision"), QString::number(i.volumePlace)},
                     {QStringLiteral("quotePrecision"), QString::number(i.pricePlace + i.volumePlace)},
                     {QStringLiteral("minTradeUSDT"), i.minTradeUSDT},
                     {QStringLiteral("status"), i.status.isEmpty() ? QStringLiteral("online") : i.status},
                     {QStringLiteral("buyLimitPriceRatio"), QStringLiteral("0.05")},
                     {QStringLiteral("sellLimitPriceRatio"), QStringLiteral("0.05")},
                     {QStringLiteral("orderQuantity"), QStringLiteral("200")},
                     {QStringLiteral("areaSymbol"), QStringLiteral("no")}};
}

QJsonObject contractRow(const BitgetInstrument& i) {
  return QJsonObject{{QStringLiteral("symbol"), i.symbol},
                     {QStringLiteral("baseCoin"), i.baseCoin},
                     {QStringLiteral("quoteCoin"), i.quoteCoin},
                     {QStringLiteral("buyLimitPriceRatio"), QStringLiteral("0.9")},
                     {QStringLiteral("sellLimitPriceRatio"), QStringLiteral("0.9")},
                     {QStringLiteral("feeRateUpRatio"), QStringLiteral("0.1")},
                     {QStringLiteral("makerFeeRate"), QStringLiteral("0.0002")},
                     {QStringLiteral("takerFeeRate"), QStringLiteral("0.0006")},
                     {QStringLiteral("openCostUpRatio"), QStringLiteral("0.1")},
                     {QStringLiteral("supportMarginCoins"), QJsonArray{i.quoteCoin == u"USD" ? i.baseCoin : i.quoteCoin}},
                     {QStringLiteral("minTradeNum"), i.minTradeNum},
                     {QStringLiteral("priceEndStep"), i.priceEndStep},
                     {QStringLiteral("volumePlace"), QString::number(i.volumePlace)},
                     {QStringLiteral("pricePlace"), QString::number(i.pricePlace)},
                     {QStringLiteral("sizeMultiplier"), i.sizeMultiplier},
                     {QStringLiteral("symbolType"), QStringLiteral("perpetual")},
                     {QStringLiteral("minTradeUSDT"), i.minTradeUSDT},
                     {QStringLiteral("maxSymbolOrderNum"), QStringLiteral("999999")},
                     {QStringLiteral("maxProductOrderNum"), QStringLiteral("999999")},
                     {QStringLiteral("maxPositionNum"), QStringLiteral("150")},
                     {QStringLiteral("symbolStatus"), i.status.isEmpty() ? QStringLiteral("normal") : i.status},
                     {QStringLiteral("offTime"), QStringLiteral("-1")},
                     {QStringLiteral("limitOpenTime"), QStringLiteral("-1")},
                     {QStringLiteral("deliveryTime"), QString()},
                     {QStringLiteral("deliveryStartTime"), QString()},
                     {QStringLiteral("launchTime"), QString()},
                     {QStringLiteral("fundInterval"), QStringLiteral("8")},
                     {QStringLiteral("minLever"), QStringLiteral("1")},
                     {QStringLiteral("maxLever"), i.maxLever},
                     {QStringLiteral("posLimit"), QStringLiteral("0.05")},
                     {QStringLiteral("maintainTime"), QString()},
                     {QStringLiteral("maxMarketOrderQty"), QStringLiteral("220")},
                     {QStringLiteral("maxOrderQty"), QStringLiteral("1200")}};
}

}  // namespace

QList<BitgetInstrument> BitgetImitation::defaultInstruments() {
  const auto spot = [](const char* symbol, const char* base, int pricePlace, int volumePlace, const char* status) {
    BitgetInstrument i;
    i.instType = QStringLiteral("SPOT");
    i.symbol = QString::fromLatin1(symbol);
    i.baseCoin = QString::fromLatin1(base);
    i.quoteCoin = QStringLiteral("USDT");
    i.pricePlace = pricePlace;
    i.volumePlace = volumePlace;
    i.minTradeNum = QStringLiteral("0");
    i.minTradeUSDT = QStringLiteral("1");
    i.status = QString::fromLatin1(status);
    return i;
  };
  const auto contract = [](const char* type, const char* symbol, const char* base, const char* quote, int pricePlace,
                           const char* endStep, int volumePlace, const char* step, const char* lever,
                           const char* status) {
    BitgetInstrument i;
    i.instType = QString::fromLatin1(type);
    i.symbol = QString::fromLatin1(symbol);
    i.baseCoin = QString::fromLatin1(base);
    i.quoteCoin = QString::fromLatin1(quote);
    i.pricePlace = pricePlace;
    i.volumePlace = volumePlace;
    i.priceEndStep = QString::fromLatin1(endStep);
    i.sizeMultiplier = i.minTradeNum = QString::fromLatin1(step);
    i.maxLever = QString::fromLatin1(lever);
    i.status = QString::fromLatin1(status);
    return i;
  };
  return {spot("BTCUSDT", "BTC", 2, 6, ""),
          spot("ETHUSDT", "ETH", 2, 4, ""),
          spot("LUNAUSDT", "LUNA", 4, 2, "halt"),
          contract("USDT-FUTURES", "BTCUSDT", "BTC", "USDT", 1, "1", 3, "0.001", "125", ""),
          contract("USDT-FUTURES", "ETHUSDT", "ETH", "USDT", 2, "5", 2, "0.01", "100", ""),
          contract("USDT-FUTURES", "LUNAUSDT", "LUNA", "USDT", 4, "1", 0, "1", "20", "maintain"),
          contract("COIN-FUTURES", "BTCUSD", "BTC", "USD", 1, "1", 3, "0.001", "125", ""),
          contract("USDC-FUTURES", "BTCPERP", "BTC", "USDC", 1, "1", 4, "0.0001", "125", "")};
}

HttpAnswer BitgetImitation::instrumentList(const RecordedRequest& request) const {
  const bool spot = request.path == u"/api/v2/spot/public/symbols";
  const QString instType =
      spot ? QStringLiteral("SPOT") : request.query.queryItemValue(QStringLiteral("productType")).toUpper();
  if (!spot && instType != u"USDT-FUTURES" && instType != u"USDC-FUTURES" && instType != u"COIN-FUTURES") {
    return error(400, QStringLiteral("40020"), QStringLiteral("Parameter productType error"));
  }
  const QString symbol = request.query.queryItemValue(QStringLiteral("symbol"));
  QJsonArray rows;
  for (const BitgetInstrument& i : instruments_) {
    if (i.instType != instType || (!symbol.isEmpty() && i.symbol != symbol)) continue;
    rows.append(spot ? spotRow(i) : contractRow(i));
  }
  return ok(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

}  // namespace kw::test
