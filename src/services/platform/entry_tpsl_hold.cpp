#include "services/platform/entry_tpsl_hold.h"

#include "common/utils/account_key_utils.h"

#include <QSet>

#include <initializer_list>

namespace kw {

namespace {

QSet<QString> nonEmptyTrimmed(std::initializer_list<const QString*> ids) {
  QSet<QString> out;
  for (const QString* id : ids) {
    const QString trimmed = id->trimmed();
    if (!trimmed.isEmpty()) out.insert(trimmed);
  }
  return out;
}

}  // namespace

bool PendingEntryTpSl::matchesMainOrder(const QString& algoId, const QString& clientAlgoId,
                                        const QString& clientOrderId, const QString& orderId) const {
  const QSet<QString> own =
      nonEmptyTrimmed({&mainOrderId, &mainClientOrderId, &mainAlgoId, &mainClientAlgoId, &actualOrderId});
  if (own.isEmpty()) return false;
  return own.intersects(nonEmptyTrimmed({&algoId, &clientAlgoId, &clientOrderId, &orderId}));
}

QString entryTpSlAccountKey(const QString& accountKey, const std::optional<Value>& account) {
  const QString key = accountKey.trimmed();
  if (!account) return key;
  const QString legacy = AccountKeyUtils::legacy(*account).trimmed();
  return legacy.isEmpty() ? key : legacy;
}

}  // namespace kw
