#pragma once

#include "foundation/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <utility>

namespace kw {

// The standard binary message codec of method channels (little endian).
// Integers that fit 32 bits go as int32, others as int64; real series as
// float64 lists, integer series as int64 lists. Channels carry no secrets: a
// secret is written as the string "***". Run objects are written as null.
// Decoding gives nullopt for malformed, truncated or over-long input; typed
// lists read back as series (uint8, int32, int64 lists as integer series,
// float32 and float64 lists as real series); map keys must be strings.
class StandardMessageCodec {
 public:
  static QByteArray encode(const Value& value);
  static std::optional<Value> decode(QByteArrayView bytes);
};

// Method calls and result envelopes over the message codec.
class StandardMethodCodec {
 public:
  struct Envelope {
    bool success = false;
    Value result;
    QString code, message;
    Value details;
  };

  static QByteArray encodeMethodCall(const QString& method, const Value& arguments);
  static std::optional<std::pair<QString, Value>> decodeMethodCall(QByteArrayView bytes);
  static QByteArray encodeSuccessEnvelope(const Value& result);
  // A null message is written as null, any other as a string.
  static QByteArray encodeErrorEnvelope(const QString& code, const QString& message, const Value& details);
  static std::optional<Envelope> decodeEnvelope(QByteArrayView bytes);
};

}  // namespace kw
