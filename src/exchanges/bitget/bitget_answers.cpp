#include "exchanges/bitget/bitget_answers.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"

namespace kw::bitget {

namespace {

// The entry's text, none when it is absent or null.
std::optional<QString> presentText(const Value& answer, const char* key) {
  const Value entry = answer.value(QString::fromLatin1(key));
  if (entry.isNull()) return std::nullopt;
  return value_readers::valueText(entry);
}

std::optional<QString> messageOf(const Value& answer) {
  if (auto msg = presentText(answer, "msg")) return msg;
  return presentText(answer, "message");
}

}  // namespace

bool isOkResponse(const Value& answer) {
  if (!answer.isMap()) return false;
  if (presentText(answer, "code").value_or(QString()) == QLatin1String("00000")) return true;
  return messageOf(answer).value_or(QString()).toLower() == QLatin1String("success");
}

QString resolveApiError(const Value& answer) {
  const std::optional<QString> code = answer.isMap() ? presentText(answer, "code") : std::nullopt;
  const std::optional<QString> message = answer.isMap() ? messageOf(answer) : std::nullopt;
  if (!code && !message) return tr(QStringLiteral("bitget_request_failed"));
  return errorText(code.value_or(QString()) + QLatin1Char(' ') + message.value_or(QString()));
}

QString errorText(const QString& detail) {
  return tr(QStringLiteral("bitget_error"), {{QStringLiteral("detail"), detail.trimmed()}}).trimmed();
}

double parseNum(const Value& value) { return value_readers::asDouble(value); }

}  // namespace kw::bitget
