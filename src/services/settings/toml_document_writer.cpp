#include "services/settings/toml_document_writer.h"

#include "foundation/errors.h"
#include "foundation/number_format.h"

#include <cmath>

namespace kw {
namespace {

bool isBareKey(const QString& key) {
  if (key.isEmpty()) return false;
  for (QChar c : key) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                    u == '-';
    if (!ok) return false;
  }
  return true;
}

QString basicString(const QString& text) {
  QString out;
  out.reserve(text.size() + 2);
  out += u'"';
  for (QChar c : text) {
    const char16_t u = c.unicode();
    switch (u) {
      case '"': out += QStringLiteral("\\\""); break;
      case '\\': out += QStringLiteral("\\\\"); break;
      case '\b': out += QStringLiteral("\\b"); break;
      case '\t': out += QStringLiteral("\\t"); break;
      case '\n': out += QStringLiteral("\\n"); break;
      case '\f': out += QStringLiteral("\\f"); break;
      case '\r': out += QStringLiteral("\\r"); break;
      default:
        // TOML allows no other control character in a basic string.
        if (u < 0x20 || u == 0x7F) {
          out += QStringLiteral("\\u") + QStringLiteral("%1").arg(u, 4, 16, QLatin1Char('0')).toUpper();
        } else {
          out += c;
        }
    }
  }
  out += u'"';
  return out;
}

QString keyText(const QString& key) { return isBareKey(key) ? key : basicString(key); }

QString realText(double d) {
  if (std::isnan(d)) return QStringLiteral("nan");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
  // The shortest round-trip form; TOML wants "1e+21" and "1.0" as they are.
  return num::formatDouble(d);
}

QString scalarText(const QString& table, const QString& key, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::string: return basicString(v.stringRef());
    case Value::Kind::boolean: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Kind::integer: return num::formatInt(v.toInt());
    case Value::Kind::real:
    case Value::Kind::bigInteger: return realText(v.toDouble());  // TOML integers end at 64 bits
    default: throw Error(QStringLiteral("cannot write [") + table + QStringLiteral("] ") + key + QStringLiteral(" as TOML"));
  }
}

}  // namespace

QString writeTomlDocument(const Value& tables) {
  QString out;
  bool first = true;
  for (const auto& [name, table] : tables.asMap()) {
    if (!table.isMap()) throw Error(QStringLiteral("TOML table ") + name + QStringLiteral(" is not a map"));
    if (!first) out += u'\n';
    first = false;
    out += u'[' + keyText(name) + QStringLiteral("]\n");
    for (const auto& [key, value] : table.asMap()) {
      out += keyText(key) + QStringLiteral(" = ") + scalarText(name, key, value) + u'\n';
    }
  }
  return out;
}

}  // namespace kw
