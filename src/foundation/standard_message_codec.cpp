#include "foundation/standard_message_codec.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <limits>

namespace kw {
namespace {

enum Type : std::uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kUint8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

// Nested lists cost two bytes a level; without a limit a small hostile
// message would exhaust the stack.
constexpr int kMaxDepth = 512;

const QString kSecretText = QStringLiteral("***");

class WriteBuffer {
 public:
  void byte(std::uint8_t b) { out_.append(static_cast<char>(b)); }

  template <typename T>
  void number(T v) {
    char raw[sizeof(T)];
    qToLittleEndian(v, raw);
    out_.append(raw, sizeof(T));
  }

  // Alignment counts from the start of the whole message.
  void align(qsizetype n) {
    const qsizetype pad = (n - out_.size() % n) % n;
    out_.append(pad, '\0');
  }

  void size(std::size_t n) {
    if (n < 254) {
      byte(static_cast<std::uint8_t>(n));
    } else if (n <= 0xFFFF) {
      byte(254);
      number(static_cast<std::uint16_t>(n));
    } else {
      byte(255);
      number(static_cast<std::uint32_t>(n));
    }
  }

  void string(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    byte(kString);
    size(static_cast<std::size_t>(utf8.size()));
    out_.append(utf8);
  }

  void value(const Value& v) {
    switch (v.kind()) {
      case Value::Kind::null:
      case Value::Kind::object: byte(kNull); break;
      case Value::Kind::boolean: byte(v.toBool() ? kTrue : kFalse); break;
      case Value::Kind::integer: {
        const qint64 i = v.toInt();
        if (i >= std::numeric_limits<qint32>::min() && i <= std::numeric_limits<qint32>::max()) {
          byte(kInt32);
          number(static_cast<qint32>(i));
        } else {
          byte(kInt64);
          number(i);
        }
        break;
      }
      case Value::Kind::real:
      case Value::Kind::bigInteger:  // the codec has no wider integer: its nearest double
        byte(kFloat64);
        align(8);
        number(v.toDouble());
        break;
      case Value::Kind::string: string(v.stringRef()); break;
      case Value::Kind::secret: string(kSecretText); break;
      case Value::Kind::list:
        byte(kList);
        size(v.asList().size());
        for (const Value& item : v.asList()) value(item);
        break;
      case Value::Kind::map:
        byte(kMap);
        size(v.asMap().size());
        for (const auto& [key, item] : v.asMap()) {
          string(key);
          value(item);
        }
        break;
      case Value::Kind::realSeries:
        byte(kFloat64List);
        size(v.asRealSeries().size());
        align(8);
        for (double d : v.asRealSeries()) number(d);
        break;
      case Value::Kind::intSeries:
        byte(kInt64List);
        size(v.asIntSeries().size());
        align(8);
        for (qint64 i : v.asIntSeries()) number(i);
        break;
    }
  }

  QByteArray take() { return std::move(out_); }

 private:
  QByteArray out_;
};

class ReadBuffer {
 public:
  explicit ReadBuffer(QByteArrayView in) : in_(in) {}

  bool atEnd() const { return pos_ == in_.size(); }

  bool byte(std::uint8_t& b) {
    if (pos_ >= in_.size()) return false;
    b = static_cast<std::uint8_t>(in_[pos_++]);
    return true;
  }

  template <typename T>
  bool number(T& v) {
    if (in_.size() - pos_ < static_cast<qsizetype>(sizeof(T))) return false;
    v = qFromLittleEndian<T>(in_.data() + pos_);
    pos_ += sizeof(T);
    return true;
  }

  bool align(qsizetype n) {
    const qsizetype pad = (n - pos_ % n) % n;
    if (in_.size() - pos_ < pad) return false;
    pos_ += pad;
    return true;
  }

  bool size(std::size_t& n) {
    std::uint8_t b = 0;
    if (!byte(b)) return false;
    if (b < 254) {
      n = b;
      return true;
    }
    if (b == 254) {
      std::uint16_t v = 0;
      if (!number(v)) return false;
      n = v;
      return true;
    }
    std::uint32_t v = 0;
    if (!number(v)) return false;
    n = v;
    return true;
  }

  bool has(std::size_t count, std::size_t each) const {
    return count <= static_cast<std::size_t>(in_.size() - pos_) / each;
  }

  std::optional<QString> stringBody() {
    std::size_t n = 0;
    if (!size(n) || !has(n, 1)) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString s = decoder(in_.sliced(pos_, static_cast<qsizetype>(n)));
    if (decoder.hasError()) return std::nullopt;
    pos_ += static_cast<qsizetype>(n);
    return s;
  }

  template <typename Element, typename Series>
  std::optional<Value> typedList() {
    std::size_t n = 0;
    if (!size(n) || !align(sizeof(Element)) || !has(n, sizeof(Element))) return std::nullopt;
    Series series;
    series.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      Element e{};
      number(e);
      series.push_back(static_cast<typename Series::value_type>(e));
    }
    return Value(std::move(series));
  }

  std::optional<Value> value(int depth = 0) {
    std::uint8_t type = 0;
    if (!byte(type)) return std::nullopt;
    switch (type) {
      case kNull: return Value();
      case kTrue: return Value(true);
      case kFalse: return Value(false);
      case kInt32: {
        qint32 i = 0;
        if (!number(i)) return std::nullopt;
        return Value(static_cast<qint64>(i));
      }
      case kInt64: {
        qint64 i = 0;
        if (!number(i)) return std::nullopt;
        return Value(i);
      }
      case kFloat64: {
        double d = 0;
        if (!align(8) || !number(d)) return std::nullopt;
        return Value(d);
      }
      case kString: {
        auto s = stringBody();
        if (!s) return std::nullopt;
        return Value(std::move(*s));
      }
      case kUint8List: return typedList<std::uint8_t, IntSeries>();
      case kInt32List: return typedList<qint32, IntSeries>();
      case kInt64List: return typedList<qint64, IntSeries>();
      case kFloat32List: return typedList<float, RealSeries>();
      case kFloat64List: return typedList<double, RealSeries>();
      case kList: {
        std::size_t n = 0;
        if (depth >= kMaxDepth || !size(n) || !has(n, 1)) return std::nullopt;
        ValueList list;
        list.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
          auto item = value(depth + 1);
          if (!item) return std::nullopt;
          list.push_back(std::move(*item));
        }
        return Value(std::move(list));
      }
      case kMap: {
        std::size_t n = 0;
        if (depth >= kMaxDepth || !size(n) || !has(n, 2)) return std::nullopt;
        ValueMap map;
        map.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
          std::uint8_t keyType = 0;
          if (!byte(keyType) || keyType != kString) return std::nullopt;
          auto key = stringBody();
          if (!key) return std::nullopt;
          auto item = value(depth + 1);
          if (!item) return std::nullopt;
          map.insert_or_assign(std::move(*key), std::move(*item));
        }
        return Value(std::move(map));
      }
      default: return std::nullopt;
    }
  }

 private:
  QByteArrayView in_;
  qsizetype pos_ = 0;
};

}  // namespace

QByteArray StandardMessageCodec::encode(const Value& value) {
  WriteBuffer out;
  out.value(value);
  return out.take();
}

std::optional<Value> StandardMessageCodec::decode(QByteArrayView bytes) {
  ReadBuffer in(bytes);
  auto v = in.value();
  if (!v || !in.atEnd()) return std::nullopt;
  return v;
}

QByteArray StandardMethodCodec::encodeMethodCall(const QString& method, const Value& arguments) {
  WriteBuffer out;
  out.string(method);
  out.value(arguments);
  return out.take();
}

std::optional<std::pair<QString, Value>> StandardMethodCodec::decodeMethodCall(QByteArrayView bytes) {
  ReadBuffer in(bytes);
  auto method = in.value();
  if (!method || !method->isString()) return std::nullopt;
  auto arguments = in.value();
  if (!arguments || !in.atEnd()) return std::nullopt;
  return std::make_pair(method->toString(), std::move(*arguments));
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const Value& result) {
  WriteBuffer out;
  out.byte(0);
  out.value(result);
  return out.take();
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString& code, const QString& message,
                                                    const Value& details) {
  WriteBuffer out;
  out.byte(1);
  out.string(code);
  if (message.isNull()) {
    out.byte(kNull);
  } else {
    out.string(message);
  }
  out.value(details);
  return out.take();
}

std::optional<StandardMethodCodec::Envelope> StandardMethodCodec::decodeEnvelope(QByteArrayView bytes) {
  ReadBuffer in(bytes);
  std::uint8_t flag = 0;
  if (!in.byte(flag)) return std::nullopt;
  Envelope envelope;
  if (flag == 0) {
    auto result = in.value();
    if (!result || !in.atEnd()) return std::nullopt;
    envelope.success = true;
    envelope.result = std::move(*result);
    return envelope;
  }
  if (flag != 1) return std::nullopt;
  auto code = in.value();
  auto message = code ? in.value() : std::nullopt;
  auto details = message ? in.value() : std::nullopt;
  if (!details || !in.atEnd() || !code->isString() || !(message->isString() || message->isNull())) {
    return std::nullopt;
  }
  envelope.code = code->toString();
  envelope.message = message->toString();
  envelope.details = std::move(*details);
  return envelope;
}

}  // namespace kw
