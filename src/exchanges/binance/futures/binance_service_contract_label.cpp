#include "exchanges/binance/binance_service.h"

#include "common/i18n/translation.h"
#include "foundation/scheduler.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace kw {

QString BinanceService::formatContractLabel(const QString& symbol) {
  const QStringList parts = symbol.split(QLatin1Char('_'));
  if (parts.size() < 2 || parts.last().toUpper() == QLatin1String("PERP")) {
    return tr(QStringLiteral("perpetual_contract_label"));
  }
  const QString& last = parts.last();
  const bool delivery =
      last.size() == 6 && std::all_of(last.begin(), last.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  if (!delivery) return last;
  const int year = 2000 + last.left(2).toInt();
  const int month = last.mid(2, 2).toInt();
  const QDate today = QDateTime::fromMSecsSinceEpoch(clock().nowMs()).toLocalTime().date();
  const int distance = (year - today.year()) * 4 + (month - 1) / 3 - (today.month() - 1) / 3;
  const QString label = distance == 0   ? tr(QStringLiteral("current_quarter_contract_label"))
                        : distance == 1 ? tr(QStringLiteral("next_quarter_contract_label"))
                                        : tr(QStringLiteral("delivery_label"));
  return label + last.mid(2);
}

}  // namespace kw
