#pragma once

#include "foundation/value.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <optional>

namespace kw {

// How the login reaches the HTTP client without the client knowing it: the
// login service implements it and start-up installs it into HttpService.
class HttpSessionHook {
 public:
  virtual ~HttpSessionHook() = default;

  // The current login token; none when logged out.
  virtual std::optional<SecretText> sessionToken() const = 0;
  // The maker's service. Its origin (scheme, host, port) is the only one the
  // client sends the token to, and the only one whose 401 ends the session;
  // empty: none.
  virtual QUrl makerOrigin() const = 0;
  // The maker's service answered 401 to a request that carried the current
  // token. The client ignores what this throws.
  virtual QCoro::Task<void> onUnauthorized() = 0;
};

}  // namespace kw
