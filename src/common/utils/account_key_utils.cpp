#include "common/utils/account_key_utils.h"

#include "foundation/number_format.h"

#include <QRegularExpression>

namespace kw {
namespace {

// A field as text: absent gives "", otherwise its text form, trimmed.
QString field(const Value& record, const QString& key) {
  const Value v = record.value(key);
  if (v.isNull()) return {};
  if (v.isString()) return v.stringRef().trimmed();
  if (v.isInt()) return num::formatInt(v.toInt());
  if (v.isReal()) return num::formatDouble(v.toDouble());
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return v.debugString().trimmed();
}

QString buildKey(const Value& account, bool withPlatformBeforeId) {
  if (!account.isMap()) return {};
  const QString platform = field(account, QStringLiteral("platform"));
  const QString id = field(account, QStringLiteral("id"));
  if (!id.isEmpty()) {
    if (withPlatformBeforeId && !platform.isEmpty()) return platform + QStringLiteral(":id:") + id;
    return QStringLiteral("id:") + id;
  }
  // A stored "name", even an empty one, wins over the older "account".
  const QString name = account.contains(QStringLiteral("name")) && !account.value(QStringLiteral("name")).isNull()
                           ? field(account, QStringLiteral("name"))
                           : field(account, QStringLiteral("account"));
  if (platform.isEmpty() && name.isEmpty()) return {};
  return platform + QStringLiteral("::") + name;
}

struct KeyParts {
  QString platform;  // upper-cased
  QString id;
  QString name;
};

KeyParts parse(const QString& key) {
  static const QRegularExpression withPlatform(QStringLiteral("^([^:]+):id:(.+)$"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression idOnly(QStringLiteral("^id:(.+)$"), QRegularExpression::CaseInsensitiveOption |
                                                                         QRegularExpression::DotMatchesEverythingOption);
  const QString text = key.trimmed();
  if (const auto m = withPlatform.match(text); m.hasMatch()) {
    return {m.captured(1).trimmed().toUpper(), m.captured(2).trimmed(), {}};
  }
  if (const auto m = idOnly.match(text); m.hasMatch()) return {{}, m.captured(1).trimmed(), {}};
  const qsizetype split = text.indexOf(QLatin1String("::"));
  if (split <= 0) return {};
  return {text.left(split).trimmed().toUpper(), {}, text.mid(split + 2).trimmed()};
}

bool samePlatform(const QString& a, const QString& b) { return a.trimmed().toUpper() == b.trimmed().toUpper(); }

}  // namespace

QString AccountKeyUtils::resolve(const Value& account) { return buildKey(account, true); }

QString AccountKeyUtils::legacy(const Value& account) { return buildKey(account, false); }

bool AccountKeyUtils::keysReferToSameAccount(const QString& leftKey, const QString& rightKey,
                                             const QString& leftPlatformHint, const QString& rightPlatformHint) {
  const QString left = leftKey.trimmed();
  const QString right = rightKey.trimmed();
  if (left.isEmpty() || right.isEmpty()) return false;
  const KeyParts l = parse(left);
  const KeyParts r = parse(right);

  if (left == right) {
    if (l.id.isEmpty() && r.id.isEmpty()) return true;
  } else if (l.id.isEmpty() || r.id.isEmpty()) {
    if (l.name.isEmpty()) return false;
    if (!r.name.isEmpty() && samePlatform(l.platform, r.platform)) return l.name == r.name;
    return false;
  } else if (l.id != r.id) {
    return false;
  }

  const QString leftPlatform = l.platform.isEmpty() ? leftPlatformHint.trimmed() : l.platform;
  const QString rightPlatform = r.platform.isEmpty() ? rightPlatformHint.trimmed() : r.platform;
  if (!leftPlatform.isEmpty() && !rightPlatform.isEmpty() && !samePlatform(leftPlatform, rightPlatform)) return false;
  return true;
}

bool AccountKeyUtils::matchesAccount(const Value& account, const QString& key, const QString& platformHint) {
  if (key.trimmed().isEmpty()) return false;
  const QString platform = account.isMap() ? field(account, QStringLiteral("platform")) : QString();
  if (keysReferToSameAccount(resolve(account), key, platform, platformHint)) return true;
  return keysReferToSameAccount(legacy(account), key, platform, platformHint);
}

}  // namespace kw
