#include "exchanges/shared/client_id_fit.h"

#include <QCryptographicHash>

#include <algorithm>

#include <cstring>

namespace kw::exchange_shared {

namespace {

bool takes(QChar c, const ClientIdRule& rule) {
  const char16_t u = c.unicode();
  if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')) return true;
  return u < 128 && u != 0 && std::strchr(rule.punctuation, char(u)) != nullptr;
}

// kClientIdHashLength base-36 digits of the SHA-256 of the id's UTF-8.
QString hashOf(const QString& id) {
  const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256);
  quint64 value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | quint8(digest.at(i));
  return QString::number(value, 36).rightJustified(kClientIdHashLength, u'0').left(kClientIdHashLength);
}

}  // namespace

bool keepsClientIdRule(const QString& id, const ClientIdRule& rule) {
  if (id.size() > rule.maxLength) return false;
  for (const QChar c : id)
    if (!takes(c, rule)) return false;
  return true;
}

QString fitClientId(const QString& id, const ClientIdRule& rule) {
  if (keepsClientIdRule(id, rule)) return id;
  const QString separator = std::strchr(rule.punctuation, '-')   ? QStringLiteral("-")
                            : std::strchr(rule.punctuation, '_') ? QStringLiteral("_")
                                                                 : QString();
  QString start;
  for (const QChar c : id)
    if (takes(c, rule)) start.append(c);
  if (start.size() <= rule.maxLength) return start;
  const int room = rule.maxLength - kClientIdHashLength - int(separator.size());
  return start.left(std::max(room, 0)) + separator + hashOf(id);
}

}  // namespace kw::exchange_shared
