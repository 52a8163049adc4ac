#include "common/utils/account_key_utils.h"

#include "foundation/number_format.h"

#include <QStringView>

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

// Views into a trimmed key, which outlives them.
struct KeyParts {
  QStringView platform;  // compared without regard to case
  QStringView id;
  QStringView name;
};

// Read by hand rather than by pattern, and without copies: the resource
// tree compares every mount with every account on each rebuild.
KeyParts parse(QStringView text) {
  static constexpr QStringView kId = u"id:";
  // "<platform>:id:<id>": the platform is what stands before the first colon.
  const qsizetype colon = text.indexOf(u':');
  if (colon > 0) {
    const QStringView rest = text.mid(colon + 1);
    if (rest.size() > kId.size() && rest.startsWith(kId, Qt::CaseInsensitive)) {
      return {text.left(colon).trimmed(), rest.mid(kId.size()).trimmed(), {}};
    }
  }
  if (text.size() > kId.size() && text.startsWith(kId, Qt::CaseInsensitive)) {
    return {{}, text.mid(kId.size()).trimmed(), {}};
  }
  const qsizetype split = text.indexOf(u"::");
  if (split <= 0) return {};
  return {text.left(split).trimmed(), {}, text.mid(split + 2).trimmed()};
}

bool samePlatform(QStringView a, QStringView b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

}  // namespace

QString AccountKeyUtils::resolve(const Value& account) { return buildKey(account, true); }

QString AccountKeyUtils::legacy(const Value& account) { return buildKey(account, false); }

bool AccountKeyUtils::keysReferToSameAccount(const QString& leftKey, const QString& rightKey,
                                             const QString& leftPlatformHint, const QString& rightPlatformHint) {
  const QStringView left = QStringView(leftKey).trimmed();
  const QStringView right = QStringView(rightKey).trimmed();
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

  const QStringView leftPlatform = l.platform.isEmpty() ? QStringView(leftPlatformHint).trimmed() : l.platform;
  const QStringView rightPlatform = r.platform.isEmpty() ? QStringView(rightPlatformHint).trimmed() : r.platform;
  if (!leftPlatform.isEmpty() && !rightPlatform.isEmpty() && !samePlatform(leftPlatform, rightPlatform)) return false;
  return true;
}

QString AccountKeyUtils::matchBucket(const QString& key) {
  const QStringView text = QStringView(key).trimmed();
  const KeyParts parts = parse(text);
  if (!parts.id.isEmpty()) return parts.id.toString();
  if (!parts.name.isEmpty()) return parts.name.toString();
  return text.toString();
}

bool AccountKeyUtils::matchesAccount(const Value& account, const QString& key, const QString& platformHint) {
  if (key.trimmed().isEmpty()) return false;
  const QString platform = account.isMap() ? field(account, QStringLiteral("platform")) : QString();
  if (keysReferToSameAccount(resolve(account), key, platform, platformHint)) return true;
  return keysReferToSameAccount(legacy(account), key, platform, platformHint);
}

}  // namespace kw
