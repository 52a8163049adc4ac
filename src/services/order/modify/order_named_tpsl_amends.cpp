// OrderService: the TP/SL amends screens ask of OKX by name, handed to the
// modify paths OKX's registration installs.
#include "common/i18n/translation.h"
#include "services/order/order_service.h"

namespace kw {

namespace {

const QString kOkx = QStringLiteral("OKX");

OrderResult amendsNotAvailable(const QString& platform) {
  return OrderResult::fail(tr(QStringLiteral("trade_line_modify_unavailable")), platform,
                           QStringLiteral("trade-line-modify-unavailable"));
}

}  // namespace

QCoro::Task<OrderResult> OrderService::updateOkxOpenOrderTpSlByAccountKey(QString accountKey, Value order,
                                                                          std::optional<double> stopLossPrice,
                                                                          QString symbol,
                                                                          std::optional<double> takeProfitPrice) {
  OrderModifyPaths* paths = modifyPathsOf(kOkx);
  if (!paths) co_return amendsNotAvailable(kOkx);
  QCoro::Task<std::optional<OrderResult>> amending = paths->amendFuturesOpenOrderTpSl(
      std::move(accountKey), std::move(order), stopLossPrice, std::move(symbol), takeProfitPrice);
  std::optional<OrderResult> amended = co_await std::move(amending);
  co_return amended ? std::move(*amended) : amendsNotAvailable(kOkx);
}

QCoro::Task<OrderResult> OrderService::amendOkxFuturesAlgoOrderByAccountKey(QString accountKey,
                                                                            std::optional<QString> algoId,
                                                                            std::optional<QString> clientAlgoId,
                                                                            std::optional<double> stopLossPrice,
                                                                            QString symbol,
                                                                            std::optional<double> takeProfitPrice) {
  OrderModifyPaths* paths = modifyPathsOf(kOkx);
  if (!paths) co_return amendsNotAvailable(kOkx);
  QCoro::Task<std::optional<OrderResult>> amending =
      paths->amendFuturesAlgoOrder(std::move(accountKey), std::move(algoId), std::move(clientAlgoId), stopLossPrice,
                                   std::move(symbol), takeProfitPrice);
  std::optional<OrderResult> amended = co_await std::move(amending);
  co_return amended ? std::move(*amended) : amendsNotAvailable(kOkx);
}

QCoro::Task<OrderResult> OrderService::updateOkxSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row,
                                                                              std::optional<double> stopLossPrice,
                                                                              QString symbol,
                                                                              std::optional<double> takeProfitPrice) {
  OrderModifyPaths* paths = modifyPathsOf(kOkx);
  if (!paths) co_return amendsNotAvailable(kOkx);
  QCoro::Task<std::optional<OrderResult>> amending = paths->amendSpotOpenOrderTpSl(
      std::move(accountKey), std::move(row), stopLossPrice, std::move(symbol), takeProfitPrice);
  std::optional<OrderResult> amended = co_await std::move(amending);
  co_return amended ? std::move(*amended) : amendsNotAvailable(kOkx);
}

}  // namespace kw
