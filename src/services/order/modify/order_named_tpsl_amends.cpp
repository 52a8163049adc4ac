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

// No paths installed and an amend the installed paths do not take read the same: unavailable.
// The amend holds its arguments, so it outlives the entry that made it.
template <typename Amend>
QCoro::Task<OrderResult> amendThrough(OrderModifyPaths* paths, Amend amend) {
  if (!paths) co_return amendsNotAvailable(kOkx);
  QCoro::Task<std::optional<OrderResult>> amending = amend(*paths);
  std::optional<OrderResult> amended = co_await std::move(amending);
  co_return amended ? std::move(*amended) : amendsNotAvailable(kOkx);
}

}  // namespace

QCoro::Task<OrderResult> OrderService::updateOkxOpenOrderTpSlByAccountKey(QString accountKey, Value order,
                                                                          std::optional<double> stopLossPrice,
                                                                          QString symbol,
                                                                          std::optional<double> takeProfitPrice) {
  return amendThrough(modifyPathsOf(kOkx),
                      [accountKey = std::move(accountKey), order = std::move(order), stopLossPrice,
                       symbol = std::move(symbol), takeProfitPrice](OrderModifyPaths& paths) mutable {
                        return paths.amendFuturesOpenOrderTpSl(std::move(accountKey), std::move(order), stopLossPrice,
                                                               std::move(symbol), takeProfitPrice);
                      });
}

QCoro::Task<OrderResult> OrderService::amendOkxFuturesAlgoOrderByAccountKey(
    QString accountKey, std::optional<QString> algoId, std::optional<QString> clientAlgoId,
    std::optional<double> stopLossPrice, QString symbol, std::optional<double> takeProfitPrice) {
  return amendThrough(
      modifyPathsOf(kOkx),
      [accountKey = std::move(accountKey), algoId = std::move(algoId), clientAlgoId = std::move(clientAlgoId),
       stopLossPrice, symbol = std::move(symbol), takeProfitPrice](OrderModifyPaths& paths) mutable {
        return paths.amendFuturesAlgoOrder(std::move(accountKey), std::move(algoId), std::move(clientAlgoId),
                                           stopLossPrice, std::move(symbol), takeProfitPrice);
      });
}

QCoro::Task<OrderResult> OrderService::updateOkxSpotOpenOrderTpSlByAccountKey(QString accountKey, Value row,
                                                                              std::optional<double> stopLossPrice,
                                                                              QString symbol,
                                                                              std::optional<double> takeProfitPrice) {
  return amendThrough(modifyPathsOf(kOkx),
                      [accountKey = std::move(accountKey), row = std::move(row), stopLossPrice,
                       symbol = std::move(symbol), takeProfitPrice](OrderModifyPaths& paths) mutable {
                        return paths.amendSpotOpenOrderTpSl(std::move(accountKey), std::move(row), stopLossPrice,
                                                            std::move(symbol), takeProfitPrice);
                      });
}

}  // namespace kw
