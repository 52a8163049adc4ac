#pragma once

#include "foundation/value.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace kw {

// The answer to an HTTP request. T is what the caller expects in data:
// Value (anything), QString, ValueMap, ValueList, qint64, double or bool.
template <class T = Value>
struct HttpServiceResponse {
  // The decoded body cast to T; none when it is absent or of another shape.
  std::optional<T> data;
  // The HTTP status; 0 when the request failed on the network three times.
  int statusCode = 0;
  // Response headers by lower-cased name. Qt hands over repeated headers
  // already joined with ", " (Set-Cookie excepted), so those keep Qt's join;
  // Set-Cookie values are joined with ",".
  QMap<QString, QString> headers;
  // Every Set-Cookie value on its own, as the server sent them.
  QStringList setCookies;
  // The body as text; empty when there was none, and for an answer asked
  // for raw (CallContext::withRawAnswer), which has its bytes instead.
  QString body;
  QByteArray rawBody;
};

}  // namespace kw
