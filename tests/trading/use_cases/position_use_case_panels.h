#pragma once

// Recording stand-ins for what the positions panel lends its use cases: the
// pending values, busy marks and alerts they set, and the cues they play.
#include "foundation/service_registry.h"
#include "services/system/audio_service.h"
#include "trading/use_cases/futures_position_close_use_case.h"
#include "trading/use_cases/futures_position_tp_sl_modify_use_case.h"
#include "trading/use_cases/open_order_cancel_use_case.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kw::test {

// "open", "close" and "error", in the order played.
struct UseCaseAudio : AudioService {
  explicit UseCaseAudio(QStringList& out) : out_(out) {}
  void playOpenPosition() override { out_.push_back(QStringLiteral("open")); }
  void playClosePosition() override { out_.push_back(QStringLiteral("close")); }
  void playError() override { out_.push_back(QStringLiteral("error")); }
  QStringList& out_;
};

inline void putUseCaseAudio(QStringList& out) {
  ServiceRegistry::instance().remove<AudioService>(QString(), true);
  ServiceRegistry::instance().put<AudioService>(std::make_unique<UseCaseAudio>(out));
}

inline QString priceText(const std::optional<double>& price) {
  return price ? QString::number(*price) : QStringLiteral("-");
}

// Every call of the panel, as one line each, in order.
struct RecordingPanel {
  QStringList calls;
  QSet<QString> busy;  // symbols marked as closing or cancelling

  static QCoro::Task<void> done() { co_return; }
  static QString symbolOf(const Value& row) { return row.value(QStringLiteral("symbol")).toString(); }

  FuturesPositionTpSlModifyPanel tpSl() {
    FuturesPositionTpSlModifyPanel panel;
    panel.onPendingTpSl = [this](const Value&, PendingFuturesTpSl values) {
      calls.push_back(QStringLiteral("pending tp=") + priceText(values.takeProfit) + QStringLiteral(" sl=") +
                      priceText(values.stopLoss));
    };
    panel.onPendingTpSlCleared = [this](const Value&, PendingFuturesTpSlClear clear) {
      calls.push_back(QStringLiteral("cleared tp=") + QString::number(clear.takeProfit) + QStringLiteral(" sl=") +
                      QString::number(clear.stopLoss));
    };
    panel.onMessage = [this](QString message) {
      calls.push_back(QStringLiteral("message ") + message);
      return done();
    };
    return panel;
  }
  FuturesPositionClosePanel close() {
    FuturesPositionClosePanel panel;
    panel.isClosing = [this](const Value& row) { return busy.contains(symbolOf(row)); };
    panel.setClosing = [this](const Value& row, bool closing, bool partial) {
      closing ? (void)busy.insert(symbolOf(row)) : (void)busy.remove(symbolOf(row));
      calls.push_back(QStringLiteral("closing ") + QString::number(closing) + QString::number(partial));
    };
    panel.onFailure = [this](QString title, QString message) {
      calls.push_back(QStringLiteral("failure ") + title + QStringLiteral(": ") + message);
      return done();
    };
    panel.onWarning = [this](QString title, QString message) {
      calls.push_back(QStringLiteral("warning ") + title + QStringLiteral(": ") + message);
    };
    return panel;
  }
  OpenOrderCancelPanel cancel() {
    OpenOrderCancelPanel panel;
    panel.isCanceling = [this](const Value& row) { return busy.contains(symbolOf(row)); };
    panel.setCanceling = [this](const Value& row, bool canceling) {
      canceling ? (void)busy.insert(symbolOf(row)) : (void)busy.remove(symbolOf(row));
      calls.push_back(QStringLiteral("canceling ") + QString::number(canceling));
    };
    panel.onFailure = [this](QString title, QString message) {
      calls.push_back(QStringLiteral("failure ") + title + QStringLiteral(": ") + message);
      return done();
    };
    return panel;
  }
};

}  // namespace kw::test
