#pragma once

#include "foundation/completion.h"
#include "services/system/audio_service.h"
#include "trading/trade_lines/trade_line_mutation_gateway.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace kw::test {

// Records every request that reaches the order layer and answers it with
// `answer` (or throws `thrown`); with `hold` set an answer waits for
// release().
class TradeLineMutationRecorder : public TradeLineMutationGateway {
 public:
  struct Call {
    QString operation;
    QString accountKey;
    bool futures = false;
    bool isTakeProfit = false;
    QString orderId;
    double price = 0;
    QString symbol;
    QString targetKind;
  };

  QCoro::Task<OrderResult> cancelOpenOrder(QString accountKey, bool futures, TradeLineEntity line) override {
    calls.push_back({"cancel", accountKey, futures, false, line.orderId(), 0, {}, {}});
    return answerNow();
  }
  QCoro::Task<OrderResult> modifyLimitOrderPrice(QString accountKey, bool futures, TradeLineEntity line,
                                                 double newPrice) override {
    calls.push_back({"limit", accountKey, futures, false, line.orderId(), newPrice, {}, {}});
    return answerNow();
  }
  QCoro::Task<OrderResult> modifyTpSlPrice(bool futures, bool isTakeProfit, TradeLineResolvedTarget target,
                                           double newPrice) override {
    calls.push_back({"tpsl", target.accountKey(), futures, isTakeProfit, target.orderId(), newPrice, {},
                     target.debugType()});
    return answerNow();
  }
  QCoro::Task<OrderResult> clearBinanceSpotOpenOrderTpSl(QString accountKey, bool isTakeProfit, TradeLineEntity line,
                                                         QString symbol) override {
    calls.push_back({"clearBinance", accountKey, false, isTakeProfit, line.orderId(), 0, symbol, {}});
    return answerNow();
  }
  QCoro::Task<OrderResult> clearOkxSpotOpenOrderTpSl(QString accountKey, bool isTakeProfit, TradeLineEntity line,
                                                     QString symbol) override {
    calls.push_back({"clearOkx", accountKey, false, isTakeProfit, line.orderId(), 0, symbol, {}});
    return answerNow();
  }

  void release() { gate.complete(); }

  OrderResult answer = OrderResult::ok(QStringLiteral("BINANCE"), std::nullopt, QStringLiteral("r1"));
  std::optional<std::string> thrown;
  bool hold = false;
  std::vector<Call> calls;
  Completion gate;

 private:
  QCoro::Task<OrderResult> answerNow() {
    if (hold) co_await gate.wait();
    if (thrown) throw std::runtime_error(*thrown);
    co_return answer;
  }
};

// Counts the cues instead of playing them.
class CountingAudio : public AudioService {
 public:
  void playError() override { cues.push_back(QStringLiteral("error")); }
  void playOpenPosition() override { cues.push_back(QStringLiteral("open")); }
  void playClosePosition() override { cues.push_back(QStringLiteral("close")); }
  QStringList cues;
};

}  // namespace kw::test
