#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QByteArrayView>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace kw::test {

// A text as a JSON string literal in UTF-8: quotes and backslashes escaped,
// control characters as \uXXXX. The loopback imitations write their answers
// with it.
inline QByteArray jsonQuoted(const QString& text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    if (c == u'"' || c == u'\\') out += u'\\';
    if (c.unicode() < 0x20) {
      out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
      continue;
    }
    out += c;
  }
  return (out + u'"').toUtf8();
}

// Pairs of texts as a JSON array of two-element arrays ([["1.5","2"],...]),
// the first `limit` of them (all for a negative limit): book levels.
inline QByteArray jsonTextPairs(const QList<std::pair<QString, QString>>& rows, qsizetype limit = -1) {
  QByteArray out = "[";
  const qsizetype count = limit < 0 ? rows.size() : std::min(limit, rows.size());
  for (qsizetype i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += '[' + jsonQuoted(rows[i].first) + ',' + jsonQuoted(rows[i].second) + ']';
  }
  return out + ']';
}

// The pieces one after another in one buffer of their whole size: an
// answer wrapped around a large list is copied once, not once a piece.
inline QByteArray jsonJoined(std::initializer_list<QByteArrayView> pieces) {
  qsizetype size = 0;
  for (const QByteArrayView piece : pieces) size += piece.size();
  QByteArray out;
  out.reserve(size);
  for (const QByteArrayView piece : pieces) out.append(piece);
  return out;
}

}  // namespace kw::test
