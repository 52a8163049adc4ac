#pragma once

#include "blueprint_app/models/blueprint_trade_mount.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

namespace kw {

// The account a mount names: its trimmed name, else its trimmed key.
QString tradeMountAccountLabel(const BlueprintTradeMount& mount);
// The mount's trimmed symbol, "--" when empty.
QString tradeMountSymbolLabel(const BlueprintTradeMount& mount);

// Live trading places real orders with the account's funds: before a mount
// is marked live-confirmed the user confirms it in a caution alert naming
// the account, symbol and blueprint. True only on confirm.
QCoro::Task<bool> confirmLiveTradeMount(QWidget* view, const BlueprintTradeMount& mount,
                                        QString confirmText = QStringLiteral("start"));

}  // namespace kw
