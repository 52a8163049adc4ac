#include "foundation/json_writer.h"

#include "foundation/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace kw::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, char16_t unit) {
  const char esc[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                       kHex[unit & 0xF]};
  out.append(esc, 6);
}

// Escapes only what JSON requires: the quotation mark, the backslash, the
// control characters and unpaired surrogates; the rest goes out as UTF-8.
void appendString(std::string& out, QStringView s) {
  out.push_back('"');
  const char16_t* p = s.utf16();
  const char16_t* const end = p + s.size();
  out.reserve(out.size() + static_cast<size_t>(s.size()) + 1);
  while (p != end) {
    // A run of characters that need no escape is narrowed in one pass.
    const char16_t* const run = p;
    while (p != end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\') ++p;
    if (p != run) {
      const size_t at = out.size();
      out.resize(at + static_cast<size_t>(p - run));
      char* to = out.data() + at;
      for (const char16_t* q = run; q != p; ++q) *to++ = static_cast<char>(*q);
      if (p == end) break;
    }
    const char16_t c = *p++;
    if (c < 0x80) {
      switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case 0x08: out.append("\\b"); break;
        case 0x09: out.append("\\t"); break;
        case 0x0A: out.append("\\n"); break;
        case 0x0C: out.append("\\f"); break;
        case 0x0D: out.append("\\r"); break;
        default: appendUnicodeEscape(out, c); break;
      }
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
        const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (*p++ - 0xDC00);
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else {
        appendUnicodeEscape(out, c);
      }
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  out.push_back('"');
}

void appendInt(std::string& out, qint64 i) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, i);
  out.append(buf, r.ptr);
}

void appendReal(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out.append("null");
    return;
  }
  char buf[num::kMaxDoubleChars];
  out.append(buf, static_cast<size_t>(num::formatDoubleAscii(d, buf)));
}

bool unitsLess(const QString& a, const QString& b) {
  return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
}

class Writer {
 public:
  Writer(std::string& out, int indent, bool sorted) : out_(out), indent_(indent), sorted_(sorted) {}

  void value(const Value& v, int depth) {
    switch (v.kind()) {
      case Value::Kind::null:
      case Value::Kind::object: out_.append("null"); break;
      case Value::Kind::boolean: out_.append(v.toBool() ? "true" : "false"); break;
      case Value::Kind::integer: appendInt(out_, v.toInt()); break;
      case Value::Kind::real: appendReal(out_, v.toDouble()); break;
      case Value::Kind::bigInteger: {
        const QByteArray& digits = v.bigIntegerDigits();
        out_.append(digits.constData(), static_cast<size_t>(digits.size()));
        break;
      }
      case Value::Kind::string: appendString(out_, v.stringRef()); break;
      case Value::Kind::secret: out_.append("\"***\""); break;
      case Value::Kind::list: list(v.asList(), depth); break;
      case Value::Kind::map: map(v.asMap(), depth); break;
      case Value::Kind::realSeries: series(v.asRealSeries(), depth, appendReal); break;
      case Value::Kind::intSeries: series(v.asIntSeries(), depth, appendInt); break;
    }
  }

 private:
  void newline(int depth) {
    if (indent_ <= 0) return;
    out_.push_back('\n');
    out_.append(static_cast<size_t>(indent_) * static_cast<size_t>(depth), ' ');
  }

  template <typename Container, typename Fn>
  void items(const Container& c, int depth, char open, char close, Fn&& each) {
    out_.push_back(open);
    if (c.empty()) {
      out_.push_back(close);
      return;
    }
    bool first = true;
    for (const auto& item : c) {
      if (!first) out_.push_back(',');
      first = false;
      newline(depth + 1);
      each(item);
    }
    newline(depth);
    out_.push_back(close);
  }

  void list(const ValueList& l, int depth) {
    items(l, depth, '[', ']', [&](const Value& v) { value(v, depth + 1); });
  }

  template <typename T>
  void series(const HeadOffsetVector<T>& s, int depth, void (*put)(std::string&, T)) {
    items(s, depth, '[', ']', [&](T x) { put(out_, x); });
  }

  void entry(const QString& key, const Value& v, int depth) {
    appendString(out_, key);
    out_.append(indent_ > 0 ? ": " : ":");
    value(v, depth + 1);
  }

  void map(const ValueMap& m, int depth) {
    if (!sorted_) {
      items(m, depth, '{', '}', [&](const auto& kv) { entry(kv.first, kv.second, depth); });
      return;
    }
    std::vector<const std::pair<QString, Value>*> entries;
    entries.reserve(m.size());
    for (const auto& kv : m) entries.push_back(&kv);
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return unitsLess(a->first, b->first); });
    items(entries, depth, '{', '}', [&](const auto* kv) { entry(kv->first, kv->second, depth); });
  }

  std::string& out_;
  int indent_;
  bool sorted_;
};

QByteArray toBytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

QByteArray write(const Value& value, WriteOptions options) {
  std::string out;
  Writer(out, options.indent, false).value(value, 0);
  return toBytes(out);
}

QString writeText(const Value& value, WriteOptions options) {
  std::string out;
  Writer(out, options.indent, false).value(value, 0);
  return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

QByteArray writeCanonical(const Value& value) {
  std::string out;
  Writer(out, 0, true).value(value, 0);
  return toBytes(out);
}

}  // namespace kw::json
