#include "services/order/futures_quantity_validation.h"

#include "common/i18n/translation.h"
#include "foundation/number_format.h"
#include "services/order/symbol_lot_step.h"
#include "services/platform/trade_platform_router.h"
#include "services/settings/config_service.h"

#include <QRegularExpression>

#include <cmath>

namespace kw {

namespace {

using Kind = FuturesQuantityValidationErrorKind;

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
  if (!(base > 0)) return quantityFailure(Kind::quantityPrecisionInvalid);
  const Value& record = check.symbolRecord;
  if (!record.isMap() || record.size() == 0) return {};

  const Value extra = ConfigService::parseSymbolExtra(record.value(QStringLiteral("extra")));
  const QString platform = check.platform.trimmed().toUpper();
  const bool marketLike = check.orderType == OrderTypeKind::market || check.orderType == OrderTypeKind::marketStopLoss;
  const SymbolLotStep lotStep = SymbolLotStep::read(platform, extra, marketLike);
  if (const FuturesQuantityRule rule = TradePlatformRouter::futuresQuantityRuleOf(check.platform)) {
    if (std::optional<FuturesQuantityValidationResult> result =
            rule({check, extra, base, lotStep.orderStep, lotStep.contractValue})) {
      return *result;
    }
  }
  // Only the common check reads the lot filters; an exchange's rule mostly decides first.
  const Value lot = extraFilter(extra, "LOT_SIZE");
  const Value marketLot = extraFilter(extra, "MARKET_LOT_SIZE");
  const std::optional<double> step = lotStep.orderStep;
  return validateQuantityByStep(
      firstPresentQuantity({{&lot, "minQty"}, {&marketLot, "minQty"}, {&extra, "minTradeNum"}, {&record, "min_trade"}}),
      step, base);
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
