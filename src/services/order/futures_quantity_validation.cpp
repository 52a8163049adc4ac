#include "services/order/futures_quantity_validation.h"

#include "common/i18n/translation.h"
#include "foundation/number_format.h"
#include "services/order/symbol_lot_step.h"
#include "services/settings/config_service.h"

#include <QRegularExpression>

#include <cmath>
#include <initializer_list>

namespace kw {

namespace {

using Kind = FuturesQuantityValidationErrorKind;

FuturesQuantityValidationResult failure(Kind kind) {
  FuturesQuantityValidationResult result;
  result.errorKind = kind;
  return result;
}

std::optional<double> asDouble(const Value& value) {
  if (value.isNumber()) return value.toDouble();
  if (value.isString()) return num::tryParseDouble(value.stringRef().trimmed());
  return std::nullopt;
}

// Maps of the catalog keep text keys already; anything else reads as empty.
Value toStringMap(const Value& value) { return value.isMap() ? value.shallowCopy() : Value::map(); }

// One link of a chain: a key of a map.
struct Link {
  const Value* map;
  const char* key;
};

// The first present key decides: its number, or none when it is no number.
std::optional<double> firstPresent(std::initializer_list<Link> chain) {
  for (const Link& link : chain) {
    const Value value = link.map->value(QString::fromLatin1(link.key));
    if (!value.isNull()) return asDouble(value);
  }
  return std::nullopt;
}

std::optional<double> positive(std::optional<double> value) {
  if (value && *value > 0) return value;
  return std::nullopt;
}

FuturesQuantityValidationResult validateByStep(std::optional<double> minimum, std::optional<double> step,
                                               double quantity) {
  minimum = positive(minimum);
  step = positive(step);
  double cut = quantity;
  if (step) cut = std::floor(quantity / *step) * *step;
  if (cut <= 0) return failure(Kind::quantityPrecisionInvalid);
  if (!minimum) return {};
  if (*minimum <= cut + 1e-12) return {};
  FuturesQuantityValidationResult result = failure(Kind::quantityBelowMinBase);
  result.minBaseQuantity = minimum;
  return result;
}

QString upperTrim(const Value& value) { return value.isString() ? value.stringRef().trimmed().toUpper() : QString(); }

FuturesQuantityValidationResult validateOkx(const Value& extra, const QString& baseAsset, const QString& quoteAsset,
                                            const Value& record, double base, double price) {
  const SymbolLotStep lotStep = SymbolLotStep::read(QStringLiteral("OKX"), extra);
  const std::optional<double> ctVal = lotStep.contractValue;
  if (!ctVal) return {};
  const double step = lotStep.orderStep.value_or(1.0);
  const double minContracts =
      positive(firstPresent({{&extra, "minSz"}, {&extra, "minTradeNum"}, {&record, "min_trade"}})).value_or(1.0);
  const QString contractCcy = upperTrim(extra.value(QStringLiteral("ctValCcy")));
  QString quoteCcy = quoteAsset.trimmed().toUpper();
  if (quoteCcy.isEmpty()) quoteCcy = upperTrim(record.value(QStringLiteral("quote_asset")));
  if (quoteCcy.isEmpty()) quoteCcy = upperTrim(extra.value(QStringLiteral("settleCcy")));
  double contracts = 0;
  if (!contractCcy.isEmpty() && contractCcy == quoteCcy) {
    if (!(price > 0)) return {};
    contracts = base * price / *ctVal;
  } else {
    contracts = base / *ctVal;
  }
  const double cut = std::floor(contracts / step) * step;
  if (cut > 0 && cut >= minContracts) return {};
  FuturesQuantityValidationResult result = failure(Kind::okxMinContract);
  result.minContracts = minContracts;
  result.minContractsBase = minContracts * *ctVal;
  result.asset = contractCcy.isEmpty() ? baseAsset.trimmed().toUpper() : contractCcy;
  return result;
}

FuturesQuantityValidationResult validateHtx(const Value& extra, double base) {
  const std::optional<double> size = SymbolLotStep::read(QStringLiteral("HTX"), extra).contractValue;
  if (!size) return failure(Kind::contractSizeUnavailable);
  const double contracts = base / *size;
  if (contracts <= 0) return failure(Kind::cannotFormValidContracts);
  if (contracts < 0.99999999) {
    FuturesQuantityValidationResult result = failure(Kind::lessThanOneContractApprox);
    result.approxContracts = contracts;
    return result;
  }
  return std::floor(contracts) >= 1 ? FuturesQuantityValidationResult{} : failure(Kind::cannotFormValidContracts);
}

bool isBybitInverse(const Value& record, const QString& quoteAsset) {
  const QString mode = upperTrim(record.value(QStringLiteral("mode")));
  if (mode.contains(QLatin1String("COIN")) || mode.contains(QLatin1String("INVERSE"))) return true;
  if (upperTrim(record.value(QStringLiteral("symbol"))).endsWith(QLatin1String("USD"))) return true;
  return quoteAsset.trimmed().toUpper() == QLatin1String("USD");
}

FuturesQuantityValidationResult validateBybitInverse(const Value& extra, std::optional<double> minimum,
                                                     OrderQuantityUnit unit, std::optional<double> step,
                                                     double quantity, double price) {
  const double size = positive(firstPresent({{&extra, "contractSize"}, {&extra, "contract_size"}, {&extra, "ctVal"},
                                             {&extra, "sizeMultiplier"}, {&extra, "contractValue"}}))
                          .value_or(1.0);
  double contracts = 0;
  if (unit == OrderQuantityUnit::quote) {
    contracts = quantity / size;
  } else if (price > 0) {
    contracts = quantity * price / size;
  } else {
    return {};
  }
  return validateByStep(minimum, step, contracts);
}

}  // namespace

QString name(FuturesQuantityValidationErrorKind kind) {
  switch (kind) {
    case Kind::quantityPrecisionInvalid: return QStringLiteral("quantityPrecisionInvalid");
    case Kind::quantityBelowMinBase: return QStringLiteral("quantityBelowMinBase");
    case Kind::contractSizeUnavailable: return QStringLiteral("contractSizeUnavailable");
    case Kind::cannotFormValidContracts: return QStringLiteral("cannotFormValidContracts");
    case Kind::lessThanOneContractApprox: return QStringLiteral("lessThanOneContractApprox");
    case Kind::okxMinContract: return QStringLiteral("okxMinContract");
  }
  return {};
}

FuturesQuantityValidationResult validateFuturesOrderQuantity(const FuturesQuantityCheck& check) {
  if (!(check.quantity > 0)) return {};
  double base = 0;
  if (check.quantityUnit == OrderQuantityUnit::base) {
    base = check.quantity;
  } else if (check.referencePrice > 0) {
    base = check.quantity / check.referencePrice;
  }
  if (!(base > 0)) return failure(Kind::quantityPrecisionInvalid);
  const Value& record = check.symbolRecord;
  if (!record.isMap() || record.size() == 0) return {};

  const Value extra = ConfigService::parseSymbolExtra(record.value(QStringLiteral("extra")));
  const Value lot = toStringMap(extra.value(QStringLiteral("LOT_SIZE")));
  const Value marketLot = toStringMap(extra.value(QStringLiteral("MARKET_LOT_SIZE")));
  const QString platform = check.platform.trimmed().toUpper();

  if (platform == QLatin1String("OKX")) {
    return validateOkx(extra, check.baseAsset, check.quoteAsset, record, base, check.referencePrice);
  }
  if (platform == QLatin1String("HTX")) return validateHtx(extra, base);
  const bool marketLike = check.orderType == OrderTypeKind::market || check.orderType == OrderTypeKind::marketStopLoss;
  const std::optional<double> step = SymbolLotStep::read(platform, extra, marketLike).orderStep;
  if (platform == QLatin1String("BINANCE")) {
    if (marketLike) return validateByStep(firstPresent({{&marketLot, "minQty"}, {&lot, "minQty"}}), step, base);
    return validateByStep(firstPresent({{&lot, "minQty"}, {&marketLot, "minQty"}}), step, base);
  }
  if (platform == QLatin1String("BYBIT")) {
    const Value filter = toStringMap(extra.value(QStringLiteral("lotSizeFilter")));
    const std::optional<double> minimum = firstPresent(
        {{&filter, "minOrderQty"}, {&filter, "minQty"}, {&extra, "minOrderQty"}, {&extra, "minQty"}});
    if (isBybitInverse(record, check.quoteAsset)) {
      return validateBybitInverse(extra, minimum, check.quantityUnit, step, check.quantity, check.referencePrice);
    }
    return validateByStep(minimum, step, base);
  }
  if (platform == QLatin1String("BITGET")) {
    return validateByStep(firstPresent({{&extra, "minTradeNum"}, {&extra, "minTradeQty"}, {&extra, "minQty"},
                                        {&extra, "minOrderQty"}, {&lot, "minQty"}, {&marketLot, "minQty"}}),
                          step, base);
  }
  return validateByStep(
      firstPresent({{&lot, "minQty"}, {&marketLot, "minQty"}, {&extra, "minTradeNum"}, {&record, "min_trade"}}), step,
      base);
}

std::optional<double> futuresQuantityStep(const QString& platform, const Value& symbolRecord, bool marketLike) {
  if (!symbolRecord.isMap() || symbolRecord.size() == 0) return std::nullopt;
  const Value extra = ConfigService::parseSymbolExtra(symbolRecord.value(QStringLiteral("extra")));
  return SymbolLotStep::read(platform, extra, marketLike).orderStep;
}

bool looksLikeFuturesQuantityInvalidMessage(const QString& text) {
  const QString lower = text.trimmed().toLower();
  if (lower.isEmpty()) return false;
  static const char* const needles[] = {"qty invalid",      "quantity invalid",   "orderqty will be truncated to zero",
                                        "truncated to zero", "quantity precision", "volume decimal too long",
                                        "parameter sz",     "sz error",           "size error",
                                        "size invalid",     "qty error"};
  for (const char* needle : needles) {
    if (lower.contains(QLatin1String(needle))) return true;
  }
  return false;
}

QString formatOrderValue(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return QStringLiteral("--");
  QString text = QString::number(*value, 'f', 8);
  static const QRegularExpression trailing(QStringLiteral("\\.?0+$"));
  text.remove(trailing);
  return text.isEmpty() ? QStringLiteral("0") : text;
}

QString futuresQuantityValidationMessage(const QString& baseAsset, const FuturesQuantityValidationResult& result) {
  if (!result.errorKind) return tr(QStringLiteral("order_quantity_invalid"));
  switch (*result.errorKind) {
    case Kind::quantityPrecisionInvalid: return tr(QStringLiteral("quantity_precision_invalid_adjust_quantity"));
    case Kind::quantityBelowMinBase:
      return tr(QStringLiteral("quantity_below_min_order"),
                {{QStringLiteral("value"), formatOrderValue(result.minBaseQuantity)},
                 {QStringLiteral("prefix"), baseAsset}});
    case Kind::contractSizeUnavailable: return tr(QStringLiteral("contract_face_value_fetch_failed"));
    case Kind::cannotFormValidContracts:
      return tr(QStringLiteral("order_quantity_too_small_cannot_form_valid_contracts"));
    case Kind::lessThanOneContractApprox:
      return tr(QStringLiteral("order_quantity_too_small_approx_less_than_one_contract"),
                {{QStringLiteral("raw"), formatOrderValue(result.approxContracts)}});
    case Kind::okxMinContract:
      return tr(QStringLiteral("okx_futures_min_contract_quantity_hint"),
                {{QStringLiteral("minContract"), formatOrderValue(result.minContracts)},
                 {QStringLiteral("minBase"), formatOrderValue(result.minContractsBase)},
                 {QStringLiteral("asset"), result.asset.trimmed().isEmpty() ? baseAsset : result.asset}});
  }
  return tr(QStringLiteral("order_quantity_invalid"));
}

}  // namespace kw
