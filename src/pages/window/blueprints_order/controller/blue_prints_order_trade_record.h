#pragma once

#include <QString>
#include <QtGlobal>

namespace kw {

// One trade of a mount's live orders: an opening order and, once closed,
// the closing order that matched it. Immutable; the copy functions answer
// new records.
struct BluePrintsOrderTradeRecord {
  static constexpr double kEpsilon = 1e-7;

  QString symbol{};
  QString direction{};  // "BUY" long, "SELL" short, or another upper-cased side
  qint64 openTimeMs = 0;
  qint64 closeTimeMs = 0;  // 0 while open
  double openAmount = 0;   // quote amount of the open, scaled to quantity
  double openPrice = 0;
  double closePrice = 0;  // 0 while open
  double quantity = 0;
  double profit = 0;      // 0 while open
  double profitRate = 0;  // percent of openAmount, 0 while open
  QString status{};  // the open's status, the close's once closed
  // False only for the open remainder of a partly closed trade.
  bool isListed = true;

  bool isClosed() const { return openTimeMs > 0 && openPrice > 0 && closeTimeMs > 0 && closePrice > 0; }

  // This record closed by closedQuantity (all of it when that is not above
  // 0) at closePrice; the open amount follows the closed share.
  BluePrintsOrderTradeRecord copyWithClose(qint64 closeTime, const QString& closeStatus, double closePriceValue,
                                           double closedQuantity, double closeProfit) const;
  // The still open part of quantity remainingQuantity, not listed.
  BluePrintsOrderTradeRecord copyWithOpenRemainder(double remainingQuantity) const;

  bool operator==(const BluePrintsOrderTradeRecord&) const = default;
};

// The figures over a list of trades; only closed ones count for profit.
struct BluePrintsOrderSummary {
  double totalProfit = 0;
  double winRate = 0;  // percent of the closed trades with a profit above 0
  int recordCount = 0;
  int closedCount = 0;
  int winCount = 0;

  bool operator==(const BluePrintsOrderSummary&) const = default;
};

}  // namespace kw
