/*
 * Names the failure kinds and composes the text of an HttpFailure from its kind, status and
 * transport error.
 */
#include "services/transport/http_failure.h"

namespace kw {
namespace {

// A 404 without a transport error gives "HTTP failure [bad response]: status 404"; an absent error
// or a status of 0 is left out.
QString describe(HttpFailureKind kind, const std::exception_ptr& error,
                 const std::optional<HttpServiceResponse<Value>>& response) {
  QString text = QStringLiteral("HTTP failure [") + httpFailureKindName(kind) + QStringLiteral("]");
  if (response && response->statusCode > 0) text += QStringLiteral(": status ") + QString::number(response->statusCode);
  if (error) text += QStringLiteral(": ") + describeException(error);
  return text;
}

}  // namespace

QString httpFailureKindName(HttpFailureKind kind) {
  switch (kind) {
    case HttpFailureKind::connectionTimeout: return QStringLiteral("connection timeout");
    case HttpFailureKind::sendTimeout: return QStringLiteral("send timeout");
    case HttpFailureKind::receiveTimeout: return QStringLiteral("receive timeout");
    case HttpFailureKind::badCertificate: return QStringLiteral("bad certificate");
    case HttpFailureKind::badResponse: return QStringLiteral("bad response");
    case HttpFailureKind::cancelled: return QStringLiteral("cancelled");
    case HttpFailureKind::connectionError: return QStringLiteral("connection error");
    case HttpFailureKind::unknown: return QStringLiteral("unknown");
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn of a missed kind.
  return QStringLiteral("unknown");
}

// The base class is initialised first, so describe() reads error and response before they are
// moved into the members.
HttpFailure::HttpFailure(HttpFailureKind kind, std::exception_ptr error,
                         std::optional<HttpServiceResponse<Value>> response)
    : Error(describe(kind, error, response)), kind_(kind), error_(std::move(error)), response_(std::move(response)) {}

}  // namespace kw
