#pragma once

#include "foundation/errors.h"
#include "services/transport/http_service_response.h"

#include <exception>
#include <optional>

namespace kw {

// The failure kinds of the HTTP client, in the order they are told apart.
enum class HttpFailureKind {
  connectionTimeout,
  sendTimeout,
  receiveTimeout,
  badCertificate,
  badResponse,  // a status outside 200-299 arrived
  cancelled,
  connectionError,
  unknown,
};

QString httpFailureKindName(HttpFailureKind kind);  // "connection timeout", "bad response", ...

// A failed HTTP request. The text names the kind and the status or the
// underlying transport error, never a header, query string or body; the
// response itself (status, headers, body) stays on the object for the caller.
class HttpFailure : public Error {
 public:
  HttpFailure(HttpFailureKind kind, std::exception_ptr error, std::optional<HttpServiceResponse<Value>> response);

  HttpFailureKind kind() const { return kind_; }
  // The transport error underneath, or null.
  std::exception_ptr error() const { return error_; }
  // The answer when one arrived.
  const std::optional<HttpServiceResponse<Value>>& response() const { return response_; }
  int statusCode() const { return response_ ? response_->statusCode : 0; }

 private:
  HttpFailureKind kind_;
  std::exception_ptr error_;
  std::optional<HttpServiceResponse<Value>> response_;
};

}  // namespace kw
