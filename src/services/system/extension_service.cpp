#include "services/system/extension_service.h"

#include "blueprint_core/models/blueprint_sem_ver.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "services/auth/auth_service.h"
#include "services/database/database_service.h"
#include "services/system/market_package_download.h"
#include "services/transport/http_failure.h"
#include "services/transport/http_service.h"
#include "services/transport/maker_service_address.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace kw {

namespace {

// The text form of a member; null reads as the empty text.
QString textOf(const Value& value) { return value_readers::valueText(value); }

QString firstOf(const QString& text, const QString& fallback) { return text.isEmpty() ? fallback : text; }

}  // namespace

// --- Conversions -----------------------------------------------------------------

Value _normalizeMarketExtensionMap(const Value& value) {
  // Map keys are texts already; the copy is the caller's own.
  return value.isMap() ? value.shallowCopy() : Value::map();
}

std::optional<Value> MarketExtensionCategory::_pickAny(const Value& map, const QStringList& keys) {
  for (const QString& key : keys) {
    const Value* found = map.find(key);
    if (!found || found->isNull()) continue;
    if (found->isString() && found->stringRef().trimmed().isEmpty()) continue;
    return *found;
  }
  return std::nullopt;
}

QString MarketExtensionCategory::_pickString(const Value& map, const QStringList& keys, const QString& fallback) {
  const std::optional<Value> picked = _pickAny(map, keys);
  return picked ? textOf(*picked).trimmed() : fallback;
}

QString _pickMarketExtensionString(const Value& map, const QStringList& keys, const QString& fallback) {
  const std::optional<Value> picked = MarketExtensionCategory::_pickAny(map, keys);
  if (!picked) return fallback;
  const QString text = textOf(*picked).trimmed();
  return text.isEmpty() ? fallback : text;
}

bool _toMarketExtensionBool(const Value& value, bool fallback) {
  if (value.isBool()) return value.toBool();
  const QString text = textOf(value).trimmed().toLower();
  if (text == u"true" || text == u"1" || text == u"yes") return true;
  if (text == u"false" || text == u"0" || text == u"no") return false;
  return fallback;
}

double _toMarketExtensionDouble(const Value& value) { return value_readers::asDouble(value); }

qint64 _toMarketExtensionInt(const Value& value) { return value_readers::toInt(value).value_or(0); }

QStringList _toMarketExtensionStringList(const Value& value) {
  QStringList out;
  if (value.isList()) {
    for (const Value& element : value.asList()) {
      const QString text = textOf(element).trimmed();
      if (!text.isEmpty()) out << text;
    }
    return out;
  }
  for (const QString& part : textOf(value).trimmed().split(u',')) {
    const QString text = part.trimmed();
    if (!text.isEmpty()) out << text;
  }
  return out;
}

namespace {

QStringList deduplicated(const QStringList& texts) {
  QStringList out;
  for (const QString& text : texts) {
    if (!out.contains(text)) out << text;
  }
  return out;
}

Value firstNestedMap(const Value& map) {
  for (const char* key : {"author_info", "user_info", "user", "author"}) {
    const Value& found = map.get(QString::fromLatin1(key));
    if (found.isMap()) return _normalizeMarketExtensionMap(found);
  }
  return Value::map();
}

QString pick(const Value& map, const QStringList& keys) { return _pickMarketExtensionString(map, keys); }

}  // namespace

// --- Records ----------------------------------------------------------------------

MarketExtensionVersionInfo MarketExtensionVersionInfo::fromJson(const Value& value) {
  const Value m = _normalizeMarketExtensionMap(value);
  return {.id = _toMarketExtensionInt(m.get(QStringLiteral("id"))),
          .version = pick(m, {QStringLiteral("version")}),
          .size = _toMarketExtensionInt(m.get(QStringLiteral("size"))),
          .downloadUrl = pick(m, {QStringLiteral("download_url")}),
          .detailed = pick(m, {QStringLiteral("detailed")}),
          .status = _toMarketExtensionInt(m.get(QStringLiteral("status"))),
          .createdAt = pick(m, {QStringLiteral("created_at")}),
          .updatedAt = pick(m, {QStringLiteral("updated_at")})};
}

MarketExtensionAuthorInfo MarketExtensionAuthorInfo::fromJson(const Value& value) {
  const Value m = _normalizeMarketExtensionMap(value);
  return {.name = pick(m, {QStringLiteral("name")}),
          .certified = _toMarketExtensionBool(m.get(QStringLiteral("certified")))};
}

MarketExtensionCategoryInfo MarketExtensionCategoryInfo::fromJson(const Value& value) {
  const Value m = _normalizeMarketExtensionMap(value);
  return {.id = pick(m, {QStringLiteral("id")}), .title = pick(m, {QStringLiteral("title")})};
}

MarketExtensionChangeLog MarketExtensionChangeLog::fromJson(const Value& value) {
  const Value m = _normalizeMarketExtensionMap(value);
  return {.version = pick(m, {QStringLiteral("version")}),
          .createdAt = pick(m, {QStringLiteral("created_at")}),
          .detailed = pick(m, {QStringLiteral("detailed")})};
}

bool MarketExtensionChangeLog::hasDisplayContent() const {
  return !version.trimmed().isEmpty() || !createdAt.trimmed().isEmpty() || !detailed.trimmed().isEmpty();
}

MarketExtensionCategory MarketExtensionCategory::fromRaw(const Value& value) {
  if (value.isMap()) {
    MarketExtensionCategory category;
    category.id = _pickString(value, {QStringLiteral("id")});
    category.name = _pickString(value, {QStringLiteral("title")}, category.id);
    if (category.id.isEmpty()) category.id = category.name;
    return category;
  }
  const QString text = textOf(value).trimmed();
  return {.id = text, .name = text};
}

QString MarketExtensionCategory::displayName() const { return firstOf(name.trimmed(), id.trimmed()); }

bool MarketExtensionCategory::matchesFilterValue(const QString& value) const {
  const QString wanted = value.trimmed();
  if (wanted.isEmpty()) return false;
  return wanted == id.trimmed() || wanted == displayName();
}

bool MarketExtensionCategory::matchesExtension(const MarketExtension& extension) const {
  const QString i = id.trimmed();
  const QString category = extension.category();
  if (!i.isEmpty() && (extension.categoryIds.contains(i) || extension.categoryId() == i || category == i)) return true;
  const QString shown = displayName();
  return !shown.isEmpty() && shown == category;
}

bool MarketExtensionCategory::sameIdentity(const MarketExtensionCategory& other) const {
  const QString mine = id.trimmed();
  const QString theirs = other.id.trimmed();
  if (!mine.isEmpty() && !theirs.isEmpty()) return mine == theirs;
  return displayName() == other.displayName();
}

Value MarketExtension::_flattenExtensionJson(const Value& map) {
  Value flat = _normalizeMarketExtensionMap(map);
  const Value& nested = map.get(QStringLiteral("extend"));
  if (nested.isMap()) {
    for (const auto& [key, member] : nested.asMap()) flat.insert(key, member);
  }
  return flat;
}

QList<MarketExtensionCategoryInfo> MarketExtension::_parseCategoryInfos(const Value& value) {
  QList<MarketExtensionCategoryInfo> out;
  for (const Value& element : value.asList()) {
    MarketExtensionCategoryInfo info = MarketExtensionCategoryInfo::fromJson(element);
    if (!info.id.isEmpty()) out << std::move(info);
  }
  return out;
}

QList<MarketExtensionChangeLog> MarketExtension::_parseChangeLogs(const Value& value) {
  QList<MarketExtensionChangeLog> out;
  for (const Value& element : value.asList()) {
    MarketExtensionChangeLog log = MarketExtensionChangeLog::fromJson(element);
    if (log.hasDisplayContent()) out << std::move(log);
  }
  return out;
}

MarketExtension MarketExtension::fromJson(const Value& map) {
  const Value m = _flattenExtensionJson(map);
  const auto get = [&m](const char* key) -> const Value& { return m.get(QString::fromLatin1(key)); };
  MarketExtension e;
  const QString pidCandidate = pick(m, {QStringLiteral("pid"), QStringLiteral("extend_pid"), QStringLiteral("extendPid")});
  e.id = firstOf(pick(m, {QStringLiteral("id"), QStringLiteral("extend_id"), QStringLiteral("extendId")}), pidCandidate);
  e.pid = firstOf(pidCandidate, e.id);
  e.author = _toMarketExtensionInt(get("author"));
  e.title = pick(m, {QStringLiteral("title")});
  e.thumbnails = pick(m, {QStringLiteral("thumbnails")});
  e.describe = pick(m, {QStringLiteral("describe")});
  e.detail = pick(m, {QStringLiteral("detail")});
  e.mode = pick(m, {QStringLiteral("mode")});
  e.market = pick(m, {QStringLiteral("market")});
  e.categoryText = pick(m, {QStringLiteral("category")});
  e.downloadCount = _toMarketExtensionInt(get("download_count"));
  e.score = _toMarketExtensionDouble(get("score"));
  e.version = pick(m, {QStringLiteral("version")});
  e.size = _toMarketExtensionInt(get("size"));
  e.releaseTime = pick(m, {QStringLiteral("release_time")});
  e.updateTime = pick(m, {QStringLiteral("update_time")});
  e.createdAt = pick(m, {QStringLiteral("created_at")});
  e.updatedAt = pick(m, {QStringLiteral("updated_at")});
  e.categoryIds = _toMarketExtensionStringList(get("category_ids"));
  if (e.categoryIds.isEmpty()) e.categoryIds = _toMarketExtensionStringList(get("category"));
  e.categoryInfos = _parseCategoryInfos(get("categories"));
  e.categoryTitle = pick(m, {QStringLiteral("category_title")});
  e.authorInfo = MarketExtensionAuthorInfo::fromJson(get("author_info"));
  e.authorName = pick(m, {QStringLiteral("author_name")});
  e.latestVersion = MarketExtensionVersionInfo::fromJson(get("latest_version"));
  e.changeLogs = _parseChangeLogs(get("change_logs"));
  e.installed = _toMarketExtensionBool(get("installed"));
  e.enabled = _toMarketExtensionBool(get("enabled"), true);
  e.currentVersion = pick(m, {QStringLiteral("installed_version")});
  e.installedAt = firstOf(pick(m, {QStringLiteral("installed_at")}), e.createdAt);
  return e;
}

MarketExtension MarketExtension::copyWith(const MarketExtensionChanges& changes) const {
  MarketExtension copy = *this;
  if (changes.categoryTitle) copy.categoryTitle = *changes.categoryTitle;
  if (changes.currentVersion) copy.currentVersion = *changes.currentVersion;
  if (changes.detail) copy.detail = *changes.detail;
  if (changes.enabled) copy.enabled = *changes.enabled;
  if (changes.installed) copy.installed = *changes.installed;
  if (changes.installedAt) copy.installedAt = *changes.installedAt;
  if (changes.latestVersion) copy.latestVersion = *changes.latestVersion;
  return copy;
}

QString MarketExtension::name() const { return firstOf(title.trimmed(), id); }

QString MarketExtension::description() const { return firstOf(detail.trimmed(), describe); }

QString MarketExtension::type() const { return firstOf(mode.trimmed(), QStringLiteral("tool")); }

QString MarketExtension::marketType() const {
  QStringList words;
  for (const QString& word : _resolveMarketExtensionMarketTypes(market)) words << _localizedMarketExtensionMarketType(word);
  return words.join(tr(QStringLiteral("extension_and")));
}

QStringList MarketExtension::categoryNames() const {
  QStringList names;
  for (const MarketExtensionCategoryInfo& info : categoryInfos) {
    const QString title = info.title.trimmed();
    if (!title.isEmpty()) names << title;
  }
  if (names.isEmpty()) {
    const QString joined = categoryTitle.trimmed();
    if (joined.isEmpty()) {
      if (!categoryIds.isEmpty()) return categoryIds;
      return {tr(QStringLiteral("extension_uncategorized"))};
    }
    for (const QString& part : joined.split(u'/')) {
      const QString text = part.trimmed();
      if (!text.isEmpty()) names << text;
    }
  }
  return deduplicated(names);
}

QString MarketExtension::category() const {
  const QStringList names = categoryNames();
  return names.isEmpty() ? tr(QStringLiteral("extension_uncategorized")) : names.join(QStringLiteral(" / "));
}

QString MarketExtension::categoryId() const { return categoryIds.isEmpty() ? QString() : categoryIds.first(); }

QString MarketExtension::displayAuthorName() const {
  return firstOf(firstOf(authorName.trimmed(), authorInfo.name.trimmed()), tr(QStringLiteral("extension_unknown_author")));
}

QString MarketExtension::releaseNotes() const {
  if (changeLogs.isEmpty()) return latestVersion.detailed;
  QStringList notes;
  for (const MarketExtensionChangeLog& log : changeLogs) {
    const QString text = log.detailed.trimmed();
    if (!text.isEmpty()) notes << text;
  }
  return notes.join(QStringLiteral("\n\n"));
}

QString MarketExtension::latestAvailableVersion() const {
  return firstOf(latestVersion.version.trimmed(), version.trimmed());
}

QString MarketExtension::installedVersion() const { return currentVersion.trimmed(); }

bool MarketExtension::hasUpdate() const {
  const QString mine = installedVersion();
  const QString latest = latestAvailableVersion();
  if (!installed || mine.isEmpty() || latest.isEmpty()) return false;
  if (!BlueprintSemVer::isValid(mine) || !BlueprintSemVer::isValid(latest)) return false;
  return BlueprintSemVer::isNewerThan(latest, mine);
}

QStringList _resolveMarketExtensionMarketTypes(const QString& text) {
  const QString trimmed = text.trimmed();
  const QString t = trimmed.toLower();
  if (t == u"all" || t == u"universal") return {QStringLiteral("Spot"), QStringLiteral("Futures")};
  if (t.contains(u"spot") || t.contains(u"现货")) return {QStringLiteral("Spot")};
  if (t.contains(u"future") || t.contains(u"contract") || t.contains(u"合约")) return {QStringLiteral("Futures")};
  if (trimmed.isEmpty()) return {};
  return {trimmed};
}

QString _localizedMarketExtensionMarketType(const QString& text) {
  const QString t = text.trimmed().toLower();
  if (t == u"spot" || t == u"现货") return tr(QStringLiteral("extension_spot"));
  if (t == u"futures" || t == u"future" || t == u"contract" || t == u"合约") return tr(QStringLiteral("extension_futures"));
  return text;
}

QString _commentRoleLabel(const QString& role) {
  const QString r = role.trimmed().toLower();
  if (r == u"author" || r == u"owner" || r == u"creator" || r == u"作者") return tr(QStringLiteral("extension_author_role"));
  if (r == u"admin" || r == u"administrator" || r == u"manager" || r == u"管理员") {
    return tr(QStringLiteral("extension_admin_role"));
  }
  return {};
}

QList<MarketExtensionComment> _parseNestedMarketExtensionComments(const Value& value) {
  QList<MarketExtensionComment> out;
  for (const Value& element : value.asList()) {
    if (!element.isMap()) continue;
    MarketExtensionComment comment = MarketExtensionComment::fromJson(element);
    if (comment.hasDisplayContent()) out << std::move(comment);
  }
  return out;
}

MarketExtensionComment MarketExtensionComment::fromJson(const Value& map) {
  const Value m = _normalizeMarketExtensionMap(map);
  const Value u = firstNestedMap(m);
  MarketExtensionComment c;
  c.uid = firstOf(pick(m, {QStringLiteral("uid"), QStringLiteral("user_uid"), QStringLiteral("author_uid")}),
                  pick(u, {QStringLiteral("uid"), QStringLiteral("user_uid")}));
  c.role = firstOf(pick(m, {QStringLiteral("role"), QStringLiteral("user_role"), QStringLiteral("author_role")}),
                   pick(u, {QStringLiteral("role"), QStringLiteral("user_role")}));
  c.authorName = firstOf(pick(m, {QStringLiteral("author_name"), QStringLiteral("user_name"), QStringLiteral("nickname"),
                                  QStringLiteral("name")}),
                         pick(u, {QStringLiteral("name"), QStringLiteral("nickname"), QStringLiteral("user_name")}));
  c.certified = _toMarketExtensionBool(m.get(QStringLiteral("certified"))) ||
                _toMarketExtensionBool(u.get(QStringLiteral("certified")));
  const std::optional<Value> score =
      MarketExtensionCategory::_pickAny(m, {QStringLiteral("score"), QStringLiteral("rating"), QStringLiteral("star")});
  c.score = score ? _toMarketExtensionDouble(*score) : 0.0;
  c.details = pick(m, {QStringLiteral("details")});
  c.createdAt = pick(m, {QStringLiteral("created_at"), QStringLiteral("create_time"), QStringLiteral("time")});
  c.updatedAt = pick(m, {QStringLiteral("updated_at"), QStringLiteral("update_time")});
  c.replies = _parseNestedMarketExtensionComments(m.get(QStringLiteral("replies")));
  return c;
}

QString MarketExtensionComment::displayAuthorName() const {
  return firstOf(firstOf(firstOf(_commentRoleLabel(role), uid.trimmed()), authorName.trimmed()),
                 tr(QStringLiteral("extension_anonymous_user")));
}

bool MarketExtensionComment::hasDisplayContent() const {
  if (!details.trimmed().isEmpty() || score > 0 || !uid.trimmed().isEmpty() || !authorName.trimmed().isEmpty()) {
    return true;
  }
  for (const MarketExtensionComment& reply : replies) {
    if (reply.hasDisplayContent()) return true;
  }
  return false;
}

MarketExtensionDownloadInfo MarketExtensionDownloadInfo::fromJson(const Value& map) {
  const Value m = _normalizeMarketExtensionMap(map);
  return {.pid = pick(m, {QStringLiteral("extend_pid"), QStringLiteral("pid")}),
          .title = pick(m, {QStringLiteral("title")}),
          .version = pick(m, {QStringLiteral("version")}),
          .downloadUrl = pick(m, {QStringLiteral("download_url"), QStringLiteral("downloadUrl"), QStringLiteral("downloadURL")})};
}

// --- Answer parsing -----------------------------------------------------------------

namespace {

const QString kData = QStringLiteral("data");

std::optional<Value> findNestedList(const Value& value, const QStringList& keys, int depth) {
  if (depth >= 4) return std::nullopt;
  if (value.isList()) return value;
  if (!value.isMap()) return std::nullopt;
  for (const QString& key : keys) {
    const Value& member = value.get(key);
    if (member.isList()) return member;
    if (std::optional<Value> found = findNestedList(member, keys, depth + 1)) return found;
  }
  for (const auto& [key, member] : value.asMap()) {
    if (std::optional<Value> found = findNestedList(member, keys, depth + 1)) return found;
  }
  return std::nullopt;
}

Value mergeExtensionDownloadPayload(const Value& container, const Value& extension) {
  Value version = Value::map();
  for (const char* key : {"latest_version", "latestVersion", "version_info", "versionInfo"}) {
    const Value& candidate = container.get(QString::fromLatin1(key));
    if (candidate.isNull()) continue;
    version = _normalizeMarketExtensionMap(candidate);
    break;
  }
  Value merged = _normalizeMarketExtensionMap(extension);
  for (const auto& [key, member] : version.asMap()) merged.insert(key, member);
  const auto text = [](const Value& map, const char* key) { return textOf(map.get(QString::fromLatin1(key))); };
  merged.insert(QStringLiteral("extend_pid"),
                ExtensionService::_firstNotEmptyString({text(version, "extend_pid"), text(version, "pid"),
                                                        text(extension, "extend_pid"), text(extension, "pid")}));
  merged.insert(QStringLiteral("title"),
                ExtensionService::_firstNotEmptyString({text(version, "title"), text(extension, "title")}));
  return merged;
}

// The answer's data, or the body read as JSON when there is none.
Value responsePayload(const HttpServiceResponse<Value>& response) {
  if (response.data && !response.data->isNull()) return *response.data;
  const QString body = response.body.trimmed();
  if (body.isEmpty()) return {};
  const json::ParseResult parsed = json::parseText(body);
  return parsed.ok() ? parsed.value : Value();
}

QList<MarketExtension> parseExtensionList(const Value& payload) {
  QList<MarketExtension> out;
  const std::optional<Value> list = ExtensionService::_resolveListPayload(payload, ExtensionService::extensionListKeys());
  if (!list) return out;
  for (const Value& element : list->asList()) {
    if (!element.isMap()) continue;
    MarketExtension extension = MarketExtension::fromJson(element);
    if (extension.id.trimmed().isEmpty() && extension.pid.trimmed().isEmpty()) continue;
    out << std::move(extension);
  }
  return out;
}

QList<MarketExtensionCategory> parseCategoryList(const Value& payload) {
  QList<MarketExtensionCategory> out;
  const std::optional<Value> list = ExtensionService::_resolveListPayload(payload, ExtensionService::extensionListKeys());
  if (!list) return out;
  for (const Value& element : list->asList()) {
    MarketExtensionCategory category = MarketExtensionCategory::fromRaw(element);
    if (category.id.trimmed().isEmpty() && category.name.trimmed().isEmpty()) continue;
    const bool known = std::any_of(out.cbegin(), out.cend(),
                                   [&](const MarketExtensionCategory& kept) { return kept.sameIdentity(category); });
    if (!known) out << std::move(category);
  }
  return out;
}

QList<MarketExtensionComment> parseCommentList(const Value& payload) {
  const std::optional<Value> list = ExtensionService::_resolveListPayload(payload, ExtensionService::commentListKeys());
  return list ? _parseNestedMarketExtensionComments(*list) : QList<MarketExtensionComment>();
}

}  // namespace

const QStringList& ExtensionService::extensionListKeys() {
  static const QStringList keys{QStringLiteral("data"),    QStringLiteral("list"),       QStringLiteral("rows"),
                                QStringLiteral("items"),   QStringLiteral("records"),    QStringLiteral("extensions"),
                                QStringLiteral("extends")};
  return keys;
}

const QStringList& ExtensionService::commentListKeys() {
  static const QStringList keys =
      extensionListKeys() + QStringList{QStringLiteral("comments"), QStringLiteral("comment_list")};
  return keys;
}

std::optional<Value> ExtensionService::_resolveListPayload(const Value& payload, const QStringList& keys) {
  if (payload.isList()) return payload;
  if (!payload.isMap()) return std::nullopt;
  const Value& data = payload.get(kData);
  if (data.isList()) return data;
  if (data.isMap()) {
    // A "data" map without any of the lists falls through to the outer search.
    for (const QString& key : keys) {
      const Value& member = data.get(key);
      if (member.isList()) return member;
    }
  }
  for (const QString& key : keys) {
    const Value& member = payload.get(key);
    if (member.isList()) return member;
  }
  return findNestedList(payload, keys, 0);
}

Value ExtensionService::_resolveObjectPayload(const Value& map) {
  const Value& data = map.get(kData);
  const Value& container = data.isMap() ? data : map;
  const Value& extension = container.get(QStringLiteral("extension"));
  if (extension.isMap()) return mergeExtensionDownloadPayload(container, extension);
  return _normalizeMarketExtensionMap(container);
}

bool ExtensionService::_isSuccessResponse(int statusCode, const Value& data) {
  if (statusCode < 200 || statusCode > 299) return false;
  const Value& code = data.get(QStringLiteral("code"));
  if (code.isNull()) return true;
  // A fraction is not a code of 0.
  if (code.isReal()) return code.toDouble() == 0.0;
  return value_readers::toInt(code) == std::optional<qint64>(0);
}

QList<MarketExtension> ExtensionService::_hydrateCategoryNames(const QList<MarketExtension>& extensions,
                                                               const QList<MarketExtensionCategory>& categories) {
  if (extensions.isEmpty() || categories.isEmpty()) return extensions;
  QList<MarketExtension> out;
  out.reserve(extensions.size());
  for (const MarketExtension& extension : extensions) {
    const QString shown = extension.category().trimmed();
    if (!shown.isEmpty() && shown != extension.categoryId() && shown != extension.categoryIds.join(u',')) {
      out << extension;
      continue;
    }
    QStringList names;
    for (const MarketExtensionCategory& category : categories) {
      if (!extension.categoryIds.contains(category.id)) continue;
      const QString name = category.displayName();
      if (!name.isEmpty()) names << name;
    }
    out << (names.isEmpty() ? extension
                            : extension.copyWith({.categoryTitle = names.join(QStringLiteral(" / "))}));
  }
  return out;
}

QString ExtensionService::_resolveExtensionPid(const MarketExtension& extension) {
  return firstOf(extension.pid.trimmed(), extension.id.trimmed());
}

QString ExtensionService::_firstNotEmptyString(const QStringList& texts) {
  for (const QString& text : texts) {
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  return {};
}

// --- Requests -------------------------------------------------------------------------

QString ExtensionService::endpoint(const QString& path) {
  const QUrl base = makerServiceBaseUrl();
  if (base.isEmpty()) return {};
  return base.toString() + QStringLiteral("/api") + path;
}

QString ExtensionService::endpoint(const QString& path, const QString& segment) {
  const QString head = endpoint(path);
  if (head.isEmpty()) return {};
  return head + QString::fromLatin1(QUrl::toPercentEncoding(segment.trimmed()));
}

Value ExtensionService::_authHeaders() {
  if (!isRegistered<AuthService>()) return {};
  const std::optional<SecretText> token = AuthService::to().sessionToken();
  const QString trimmed = token ? token->reveal().trimmed() : QString();
  if (trimmed.isEmpty()) return {};
  return AuthService::sessionHeaders(trimmed);
}

QCoro::Task<std::optional<Value>> ExtensionService::fetchPayload(QString url) {
  if (url.isEmpty()) co_return std::nullopt;
  try {
    const auto headers = _authHeaders();
    auto fetch = HttpService::to().get<Value>(url, headers);
    const auto response = co_await std::move(fetch);
    if (response.statusCode == 0) co_return std::nullopt;
    co_return responsePayload(response);
  } catch (const Error&) {
    co_return std::nullopt;
  }
}

QCoro::Task<QList<MarketExtension>> ExtensionService::_fetchExtensionList(QString path) {
  auto fetch = fetchPayload(endpoint(path));
  const std::optional<Value> payload = co_await std::move(fetch);
  co_return payload ? parseExtensionList(*payload) : QList<MarketExtension>();
}

QCoro::Task<MarketExtensionSnapshot> ExtensionService::fetchSnapshot() {
  auto categoriesFetch = fetchPayload(endpoint(QStringLiteral("/extend/category/list")));
  const std::optional<Value> categoriesPayload = co_await std::move(categoriesFetch);
  auto extensionsFetch = fetchPayload(endpoint(QStringLiteral("/extend/list")));
  const std::optional<Value> extensionsPayload = co_await std::move(extensionsFetch);
  QList<MarketExtensionCategory> categories =
      categoriesPayload ? parseCategoryList(*categoriesPayload) : QList<MarketExtensionCategory>();
  const QList<MarketExtension> extensions =
      extensionsPayload ? parseExtensionList(*extensionsPayload) : QList<MarketExtension>();
  co_return MarketExtensionSnapshot{_hydrateCategoryNames(extensions, categories), std::move(categories),
                                    categoriesPayload.has_value() && extensionsPayload.has_value()};
}

QCoro::Task<QList<MarketExtension>> ExtensionService::fetchMarketExtensions() {
  return _fetchExtensionList(QStringLiteral("/extend/list"));
}

QCoro::Task<QList<MarketExtension>> ExtensionService::fetchInstalledExtensions() {
  return _fetchExtensionList(QStringLiteral("/user/extend/list"));
}

QCoro::Task<QList<MarketExtensionCategory>> ExtensionService::fetchMarketCategories() {
  auto fetch = fetchPayload(endpoint(QStringLiteral("/extend/category/list")));
  const std::optional<Value> payload = co_await std::move(fetch);
  co_return payload ? parseCategoryList(*payload) : QList<MarketExtensionCategory>();
}

QCoro::Task<std::optional<MarketExtension>> ExtensionService::fetchExtensionDetail(QString id) {
  if (id.trimmed().isEmpty()) co_return std::nullopt;
  const QString url = endpoint(QStringLiteral("/extend/detail/"), id);
  if (url.isEmpty()) {
    // Said for links that arrive while no address is set; the id is outside input, never printed.
    debugPrint(QStringLiteral("[extension][detail] the maker's service is not configured"));
    co_return std::nullopt;
  }
  try {
    const auto headers = _authHeaders();
    auto fetch = HttpService::to().get<ValueMap>(url, headers);
    const auto response = co_await std::move(fetch);
    if (response.statusCode == 0 || !response.data) co_return std::nullopt;
    const Value payload = _resolveObjectPayload(Value(*response.data));
    if (payload.size() == 0) co_return std::nullopt;
    co_return MarketExtension::fromJson(payload);
  } catch (const Error&) {
    co_return std::nullopt;
  }
}

QCoro::Task<QList<MarketExtensionComment>> ExtensionService::fetchExtensionComments(QString pid) {
  if (pid.trimmed().isEmpty()) co_return {};
  auto fetch = fetchPayload(endpoint(QStringLiteral("/extend/comment/list/"), pid));
  const std::optional<Value> payload = co_await std::move(fetch);
  co_return payload ? parseCommentList(*payload) : QList<MarketExtensionComment>();
}

QCoro::Task<bool> ExtensionService::saveExtensionScore(QString pid, int score, QString details) {
  const QString trimmedPid = pid.trimmed();
  if (trimmedPid.isEmpty()) co_return false;
  const QString url = endpoint(QStringLiteral("/user/extend/score/save"));
  if (url.isEmpty()) co_return false;
  const Value body = Value::object({{QStringLiteral("extend_pid"), trimmedPid},
                                    {QStringLiteral("pid"), trimmedPid},
                                    {QStringLiteral("score"), std::clamp(score, 1, 5)},
                                    {QStringLiteral("details"), details.trimmed()}});
  try {
    const auto headers = _authHeaders();
    auto send = HttpService::to().post<ValueMap>(url, body, headers);
    const auto response = co_await std::move(send);
    co_return _isSuccessResponse(response.statusCode, response.data ? Value(*response.data) : Value());
  } catch (const Error&) {
    co_return false;
  }
}

QCoro::Task<std::optional<MarketExtensionDownloadInfo>> ExtensionService::fetchExtensionDownloadInfo(QString pid) {
  if (pid.trimmed().isEmpty()) co_return std::nullopt;
  const QString url = endpoint(QStringLiteral("/user/extend/download/"), pid);
  if (url.isEmpty()) co_return std::nullopt;
  try {
    const auto headers = _authHeaders();
    auto fetch = HttpService::to().get<ValueMap>(url, headers);
    const auto response = co_await std::move(fetch);
    const Value data = response.data ? Value(*response.data) : Value();
    if (!_isSuccessResponse(response.statusCode, data)) co_return std::nullopt;
    const Value payload = _resolveObjectPayload(data);
    if (payload.size() == 0) co_return std::nullopt;
    MarketExtensionDownloadInfo info = MarketExtensionDownloadInfo::fromJson(payload);
    if (info.downloadUrl.trimmed().isEmpty()) co_return std::nullopt;
    co_return info;
  } catch (const HttpFailure& failure) {
    // The answer may hold signed addresses: only its status and code are printed.
    const auto& answer = failure.response();
    const Value code = answer && answer->data ? answer->data->get(QStringLiteral("code")) : Value();
    debugPrint(QStringLiteral("download api error status: ") +
               (answer ? QString::number(answer->statusCode) : QStringLiteral("null")));
    debugPrint(QStringLiteral("download api error body: code ") + (code.isNull() ? QStringLiteral("null") : textOf(code)));
    co_return std::nullopt;
  } catch (const Error&) {
    co_return std::nullopt;
  }
}

QCoro::Task<bool> ExtensionService::uninstallExtension(QString pid) {
  if (pid.trimmed().isEmpty()) co_return false;
  const QString url = endpoint(QStringLiteral("/user/extend/delete/"), pid);
  if (url.isEmpty()) co_return false;
  try {
    const auto headers = _authHeaders();
    auto send = HttpService::to().deleteRequest<ValueMap>(url, headers);
    const auto response = co_await std::move(send);
    co_return _isSuccessResponse(response.statusCode, response.data ? Value(*response.data) : Value());
  } catch (const Error&) {
    co_return false;
  }
}

// --- Package installs -----------------------------------------------------------

namespace {

// The market's stamps carry the wall clock's real microseconds.
qint64 wallClockMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

MarketPackageExtension packageExtension(const MarketExtension& extension) {
  return {.id = extension.id,
          .pid = extension.pid,
          .name = extension.name(),
          .version = extension.version,
          .latestAvailableVersion = extension.latestAvailableVersion()};
}

MarketPackageDownloadInfo packageDownloadInfo(const MarketExtensionDownloadInfo& info) {
  return {.downloadUrl = info.downloadUrl, .title = info.title, .version = info.version, .pid = info.pid};
}

}  // namespace

qint64 ExtensionService::packageByteCap() { return BlueprintPackageLimits{}.maxTotalBytes; }

QCoro::Task<std::optional<MarketExtensionDownloadedFile>> ExtensionService::downloadExtensionPackage(
    MarketExtension extension, bool upgrade, MarketExtensionDownloadInfo downloadInfo, QString preserveBlueprintId) {
  if (_resolveExtensionPid(extension).isEmpty() || downloadInfo.downloadUrl.trimmed().isEmpty() ||
      (marketFolder_.isEmpty() && !isRegistered<DatabaseService>())) {
    co_return std::nullopt;
  }
  const LifetimeGuard alive = lifetime_.guard();
  QString marketFolder = marketFolder_;
  if (marketFolder.isEmpty()) {
    auto making = DatabaseService::to().ensureDataSubdirectory(QStringLiteral("blueprint/market"));
    marketFolder = co_await std::move(making);
    if (!alive) co_return std::nullopt;
  } else {
    QDir().mkpath(marketFolder);
  }
  const qint64 cap = packageByteCap_ > 0 ? packageByteCap_ : packageByteCap();
  const std::optional<QByteArray> bytes =
      co_await downloadPackageBytes(downloadInfo.downloadUrl, cap, kPackageTimeoutMs);
  if (!alive || !bytes) co_return std::nullopt;
  const std::optional<market_package::WriteResult> written = market_package::writeMarketBlueprintWorkspaceFile(
      *bytes, upgrade, marketFolder, packageDownloadInfo(downloadInfo), packageExtension(extension),
      preserveBlueprintId, wallClockMicros(), files_ ? *files_ : MarketFileOperations::standard());
  if (!written) co_return std::nullopt;
  co_return MarketExtensionDownloadedFile{std::move(downloadInfo), written->document->version()};
}

}  // namespace kw
