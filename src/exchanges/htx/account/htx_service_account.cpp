#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/htx/market/htx_market_values.h"
#include "exchanges/shared/key_check_answers.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "services/settings/config_service.h"

namespace kw {

namespace {

const QString kAccountsPath = QStringLiteral("/v1/account/accounts");
const QString kUidPath = QStringLiteral("/v2/user/uid");
const QString kApiKeyPath = QStringLiteral("/v2/user/api-key");
const QString kStatus = QStringLiteral("status");
const QString kMessage = QStringLiteral("message");
const QString kData = QStringLiteral("data");

using exchange_shared::permissionAnswer;

bool futuresMode() {
  ConfigService* config = tryFind<ConfigService>();
  return config && config->marketMode().current() == QLatin1String("Futures");
}

// The "permission" member of the first row, read when no row listed its
// "permissions": a list of names, or one text of names split at ",".
QStringList firstRowPermissions(const Value& answer) {
  QStringList names;
  const ValueList& rows = answer.get(kData).asList();
  if (rows.empty() || !rows.front().isMap()) return names;
  const Value& permission = rows.front().get(QStringLiteral("permission"));
  if (permission.isList()) {
    for (const Value& item : permission.asList()) names << value_readers::valueText(item).trimmed();
  } else {
    const QString text = value_readers::valueText(permission).trimmed();
    if (!text.isEmpty())
      for (const QString& part : text.split(QLatin1Char(','))) names << part.trimmed();
  }
  names.removeAll(QString());
  return names;
}

}  // namespace

QStringList HtxService::extractPermissions(const Value& answer) {
  QStringList names;
  for (const Value& row : answer.get(kData).asList()) {
    const Value& permissions = row.get(QStringLiteral("permissions"));
    if (!row.isMap() || !permissions.isList()) continue;
    for (const Value& item : permissions.asList()) {
      const QString name = value_readers::valueText(item);
      if (!name.isEmpty()) names << name;
    }
  }
  return names;
}

QCoro::Task<Value> HtxService::verifyApiKey(SecretText apiKey, SecretText apiSecret, SecretText) {
  Value result = Value::object({{kStatus, 1}, {kMessage, tr(QStringLiteral("verify_failed"))}});
  try {
    auto asking = signedGet(std::move(apiKey), std::move(apiSecret), {}, kAccountsPath);
    const Value answer = exchange_shared::mapAnswerBody(co_await std::move(asking));
    if (answer.isMap() && htx::isOkResponse(answer))
      co_return Value::object({{kStatus, 0}, {kMessage, QString()}, {kData, answer}});
    if (answer.isMap()) result.insert(kMessage, Value(htx::resolveApiError(answer)));
  } catch (...) {
    debugPrint(QStringLiteral("HTX verifyApiKey error: ") + describeException(std::current_exception()));
  }
  co_return result;
}

QCoro::Task<std::optional<QString>> HtxService::fetchUid(SecretText apiKey, SecretText apiSecret) {
  try {
    auto asking = signedGet(std::move(apiKey), std::move(apiSecret), {}, kUidPath);
    const Value answer = exchange_shared::mapAnswerBody(co_await std::move(asking));
    if (!answer.isMap() || !htx::isOkResponse(answer)) co_return std::nullopt;
    const Value* data = answer.find(kData);
    if (!data) co_return std::nullopt;
    if (const Value* uid = data->isMap() ? data->find(QStringLiteral("uid")) : nullptr)
      co_return value_readers::valueText(*uid);
    co_return value_readers::valueText(*data);
  } catch (...) {
    debugPrint(QStringLiteral("HTX fetchUid error: ") + describeException(std::current_exception()));
  }
  co_return std::nullopt;
}

// The rights are read from the key's own record; a key that may withdraw
// passes with "warning", the flags as HTX gave them.
QCoro::Task<Value> HtxService::verifyApiPermissions(SecretText apiKey, SecretText, SecretText apiSecret) {
  Value result = permissionAnswer(1, tr(QStringLiteral("verify_failed")), false, false);
  try {
    auto uidAsking = fetchUid(apiKey, apiSecret);
    const std::optional<QString> uid = co_await std::move(uidAsking);
    if (!uid || uid->isEmpty()) co_return permissionAnswer(1, tr(QStringLiteral("fetch_uid_failed")), false, false);
    std::map<QString, QString> query{{QStringLiteral("access-key"), apiKey.reveal()}, {QStringLiteral("uid"), *uid}};
    auto asking = signedGet(std::move(apiKey), std::move(apiSecret), std::move(query), kApiKeyPath);
    const Value answer = exchange_shared::mapAnswerBody(co_await std::move(asking));
    if (!answer.isMap()) co_return result;
    if (!htx::isOkResponse(answer)) co_return permissionAnswer(1, htx::resolveApiError(answer), false, false);
    QStringList names = extractPermissions(answer);
    if (names.isEmpty()) names = firstRowPermissions(answer);
    const bool trade = names.contains(QStringLiteral("trade"));
    const bool withdraw = names.contains(QStringLiteral("withdraw"));
    Value granted = permissionAnswer(0, QString(), trade, withdraw);
    if (withdraw) granted.insert(QStringLiteral("warning"), Value(tr(QStringLiteral("htx_withdrawal_right_warning"))));
    co_return granted;
  } catch (...) {
    debugPrint(QStringLiteral("HTX verifyApiPermissions error: ") + describeException(std::current_exception()));
  }
  co_return result;
}

// Only a key whose rights were read and that may trade in the current
// market mode is accepted: a key whose check failed is refused, even when
// it can read the account list.
QCoro::Task<bool> HtxService::loginHandle(AccountLoginRequest account) {
  const SecretText apiKey(account.apiKey.reveal().trimmed());
  const SecretText apiSecret(account.apiSecret.reveal().trimmed());
  if (apiKey.isEmpty() || apiSecret.isEmpty()) co_return false;
  const bool isFutures = futuresMode();
  try {
    auto checking = verifyApiPermissions(apiKey, SecretText(), apiSecret);
    const Value rights = co_await std::move(checking);
    if (rights.get(kStatus).toInt(1) != 0) co_return false;
    co_return rights.get(isFutures ? QStringLiteral("enableFutures") : QStringLiteral("enableSpotAndMarginTrading"))
        .toBool();
  } catch (...) {
    debugPrint(QStringLiteral("HTX loginHandle error: ") + describeException(std::current_exception()));
  }
  co_return false;
}

}  // namespace kw
