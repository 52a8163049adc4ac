#pragma once

#include "foundation/value.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

// How HTX's swap histories read: the contract codes a history is asked
// for, the paths, and the closed-position row a closing fill becomes.
namespace kw::htx {

inline const QString kCrossHistoryOrdersPath = QStringLiteral("/linear-swap-api/v3/swap_cross_hisorders");
inline const QString kCrossMatchResultsPath = QStringLiteral("/linear-swap-api/v3/swap_cross_matchresults");
inline const QString kCrossAccountInfoPath = QStringLiteral("/linear-swap-api/v1/swap_cross_account_info");
inline const QString kContractInfoPath = QStringLiteral("/linear-swap-api/v1/swap_contract_info");
inline constexpr qint64 kOrderHistorySpanMs = 2592000000;  // 30 days
inline constexpr qint64 kFillHistorySpanMs = 172800000;    // 48 hours, counted inclusively
inline constexpr int kPositionHistoryCap = 200;
inline constexpr int kQueryCodeCap = 40;

QStringList triggerHistoryPaths();
QStringList tpSlHistoryPaths();

// Codes in first-seen order without repeats, USDT- and USDC-margined only.
class ContractCodes {
 public:
  void add(const QString& code);
  const QStringList& codes() const { return codes_; }
  bool empty() const { return codes_.isEmpty(); }
  qsizetype size() const { return codes_.size(); }

 private:
  QStringList codes_;
};

// The futures chart symbols' codes: {"symbol", "mode"} maps; a symbol is
// USDT-margined when its mode names USDT or USDC, and otherwise unless it
// names COIN.
ContractCodes chartContractCodes(const std::vector<Value>& chartSymbols);
// The chart codes, then the quote-asset tabs while fewer than 40 codes are
// known.
ContractCodes queryContractCodes(const std::vector<Value>& chartSymbols, const std::vector<QString>& quoteTabs);
// The HTX rows' codes of the order service's positions and open orders.
void addLiveCacheCodes(ContractCodes& codes, const std::vector<Value>& rows);
// The USDT- and USDC-margined codes of a contract-info answer.
ContractCodes contractCodesOfContractInfo(const Value& answer);

// Leverage by contract code, stored upper-cased and without "-".
using LeverageMap = std::map<QString, double>;
void collectLeverage(const Value& node, LeverageMap& map);

// Epoch ms of a number or text (ten digits and fewer count seconds), or
// of a date-time text (local time without a zone); 0 for none.
qint64 normalizeTimestamp(const Value& value);
// "OPEN", "CLOSE" or empty.
QString matchResultOffset(const Value& fill);
// The side that opened the position: "BUY", "SELL" or empty.
QString historyPositionSideLabel(const QString& direction, const QString& offset, const QString& positionSide);
QString historyBaseAsset(const QString& code);
// The closed-position row of a closing fill; contractSize 0 when unknown.
Value mapFuturesMatchResult(const Value& fill, const LeverageMap& leverage, double defaultLeverage,
                            double contractSize);

}  // namespace kw::htx
