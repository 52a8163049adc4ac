// Feeds arbitrary bytes to the readers of the maker's service answers: the
// login answer (its code, message and token, from the body or the headers),
// the extension market's lists (extensions, categories, comments, a
// download's details, the answer's success rule) and the update
// announcement (the newest item of this platform, its feed address). None
// of them may throw but the update reader, which refuses an unusable answer
// with an Error.
//
// The first byte chooses the reader (its low two bits) and, for the update
// announcement, the HTTP status (the rest); the rest is the body.
#include "services/auth/auth_service.h"
#include "services/system/app_info_service.h"
#include "services/system/app_update_service.h"
#include "services/system/extension_service.h"
#include "services/transport/http_service.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "fuzz_support.h"

#include <QUrl>

namespace {

using namespace kw;

void readLogin(const Value& body, const QString& text) {
  (void)AuthService::answerCode(body);
  (void)AuthService::answerMessage(body);
  (void)AuthService::findLoginToken(body, {});
  const QMap<QString, QString> headers{{QStringLiteral("authorization"), text},
                                       {QStringLiteral("set-cookie"), text}};
  (void)AuthService::findLoginToken(body.isMap() ? body : Value::map(), headers);
  (void)AuthService::normalizeTokenCandidate(text);
  (void)AuthService::sessionHeaders(text);
}

void readExtensions(const Value& payload, std::uint8_t flags) {
  (void)ExtensionService::_isSuccessResponse(200 + (flags & 3) * 100, payload);
  (void)ExtensionService::_resolveObjectPayload(payload);
  (void)ExtensionService::_normalizeMap(payload);
  QList<MarketExtension> extensions;
  QList<MarketExtensionCategory> categories;
  if (const std::optional<Value> list =
          ExtensionService::_resolveListPayload(payload, ExtensionService::extensionListKeys())) {
    for (const Value& element : list->asList()) {
      categories << MarketExtensionCategory::fromRaw(element);
      if (!element.isMap()) continue;
      const MarketExtension extension = MarketExtension::fromJson(element);
      (void)ExtensionService::_resolveExtensionPid(extension);
      extensions << extension;
    }
  }
  (void)ExtensionService::_hydrateCategoryNames(extensions, categories);
  if (const std::optional<Value> list =
          ExtensionService::_resolveListPayload(payload, ExtensionService::commentListKeys())) {
    (void)_parseNestedMarketExtensionComments(*list);
  }
  if (payload.isMap()) {
    (void)MarketExtension::fromJson(payload);
    (void)MarketExtensionDownloadInfo::fromJson(payload);
  }
}

AppUpdateService& updates() {
  static const bool registered = [] {
    ServiceRegistry::instance().put(std::make_unique<AppInfoService>(
        AppVersionInfo{QStringLiteral("Kwelt"), QStringLiteral("1.4.2"), QStringLiteral("140")}));
    return true;
  }();
  (void)registered;
  static AppUpdateService instance(nullptr, QUrl(QStringLiteral("https://api.example.com")));
  return instance;
}

void readAnnouncement(const QString& body, std::uint8_t flags) {
  const int statuses[] = {200, 204, 299, 404};
  try {
    if (const auto config = updates().resolveFromAnswer(statuses[flags & 3], body)) {
      (void)updates().normalizeFeedUrl(config->feedUrl);
    }
  } catch (const Error&) {
    // An unusable answer: what the check reports.
  }
  (void)updates().normalizeFeedUrl(body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t choice = data[0];
  const std::uint8_t flags = choice >> 2;
  const QString text = QString::fromUtf8(kw::fuzz::bytesOf(data + 1, size - 1));
  switch (choice & 3) {
    case 0: readLogin(HttpService::decodeOrRaw(text), text); break;
    case 1: readExtensions(HttpService::decodeOrRaw(text), flags); break;
    default: readAnnouncement(text, flags); break;
  }
  return 0;
}
