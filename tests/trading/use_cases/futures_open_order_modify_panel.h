#pragma once

// A recording stand-in for the positions panel an open-order edit borrows:
// every overlay call, the alert and (with the audio from
// position_use_case_panels.h) the cues, one line each in order.
#include "trading/use_cases/futures_open_order_modify_use_case.h"

#include <QString>
#include <QStringList>

namespace kw::test {

struct OpenOrderModifyPanelRecorder {
  QStringList calls;
  int subTab = 0;
  bool closed = false;
  Value lastNextRow;

  static QCoro::Task<void> done() { co_return; }
  static QString n(double value) { return QString::number(value); }

  FuturesOpenOrderModifyPanel panel() {
    FuturesOpenOrderModifyPanel out;
    out.resolveFuturesOpenOrderType = [this](const Value&) { return subTab; };
    out.setPendingFuturesOpenOrderModify = [this](const FuturesOpenOrderModifyOverlay& o) {
      calls.push_back(QStringLiteral("overlay price=") + n(o.price) + QStringLiteral(" qty=") + n(o.qty) +
                      QStringLiteral(" tp=") + n(o.takeProfitPrice) + QStringLiteral(" sl=") + n(o.stopLossPrice) +
                      QStringLiteral(" changed=") + QString::number(o.tpChanged) + QString::number(o.slChanged) +
                      QStringLiteral(" same=") + QString::number(o.allowSameIdentityApply));
    };
    out.updatePendingFuturesOpenOrderModifyIdentity = [this](const Value&, const Value& next) {
      lastNextRow = next;
      calls.push_back(QStringLiteral("identity"));
    };
    out.clearPendingFuturesOpenOrderModify = [this](const Value&) { calls.push_back(QStringLiteral("cleared")); };
    out.isClosed = [this] { return closed; };
    out.onError = [this](QString message, std::optional<QString> title) {
      calls.push_back(QStringLiteral("alert ") + (title ? *title + QStringLiteral(": ") : QString()) + message);
      return done();
    };
    return out;
  }
};

}  // namespace kw::test
