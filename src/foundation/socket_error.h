#pragma once

#include "foundation/errors.h"

namespace kw {

// A failure of the transport layer (a socket that closed, a refused or
// dropped connection). Its text names the address when one is known, e.g.
// "Connection refused, address = 127.0.0.1, port = 5000".
class SocketError : public Error {
 public:
  using Error::Error;
};

}  // namespace kw
