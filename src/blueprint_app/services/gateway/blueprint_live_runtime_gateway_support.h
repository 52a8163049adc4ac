#pragma once
// Small pieces the gateway's operation files share.
#include "blueprint_core/services/runtime/gateway/blueprint_runtime_live_order_result.h"
#include "common/i18n/translation.h"
#include "common/models/order_models.h"
#include "foundation/errors.h"
#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <exception>

namespace kw::detail {

inline Value gatewayDecodeJson(const QString& text) {
  const json::ParseResult parsed = json::parseText(text);
  return parsed.ok() ? parsed.value : Value();
}

// The text of the exception in flight; call inside a catch block only.
inline QString gatewayErrorText() {
  try {
    throw;
  } catch (const Error& e) {
    return e.text();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

inline runtime::BlueprintRuntimeLiveOrderResult gatewayResult(bool accepted, const QString& status,
                                                              const QString& reason, const QString& requestId = {},
                                                              const Value& raw = {}) {
  return {accepted, status, reason, requestId, raw};
}

inline runtime::BlueprintRuntimeLiveOrderResult gatewayRefusal(const char* key, const char* status = "LIVE_REJECTED") {
  return gatewayResult(false, QString::fromLatin1(status), tr(QString::fromLatin1(key)));
}

// The answer's message when not blank, else the translated fallback.
inline QString gatewayReason(const OrderResult& answer, const char* acceptedKey, const char* rejectedKey) {
  const QString message = answer.message.value_or(QString()).trimmed();
  if (!message.isEmpty()) return message;
  return tr(QString::fromLatin1(answer.success ? acceptedKey : rejectedKey));
}

inline QString gatewayExceptionReason(const char* key, const QString& error) {
  return tr(QString::fromLatin1(key), {{QStringLiteral("error"), error}});
}

// Awaits an operation at the gateway's edge: an exception becomes
// "LIVE_REJECTED" with the text of `exceptionKey`, printed under the
// operation's name.
inline QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> gatewayGuard(
    const char* operation, const char* exceptionKey, QCoro::Task<runtime::BlueprintRuntimeLiveOrderResult> task) {
  try {
    co_return co_await std::move(task);
  } catch (...) {
    const QString error = gatewayErrorText();
    debugPrint(QStringLiteral("[BlueprintGateway] ") + QString::fromLatin1(operation) + QStringLiteral(" failed: ") +
               error);
    co_return gatewayResult(false, QStringLiteral("LIVE_REJECTED"), gatewayExceptionReason(exceptionKey, error));
  }
}

inline const QString kNoOpenPositionToClose = QStringLiteral("No open position to close.");

}  // namespace kw::detail
