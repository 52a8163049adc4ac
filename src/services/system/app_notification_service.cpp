/*
 * Keeps the run's notifications in an observable list and tracks which are read. push() builds a
 * record from the producer's entry, puts it at the front and trims the tail; marking a record
 * replaces it with a copy whose read flag is set. Changes go through the list's update() or
 * clear(), while unreadCount() counts afresh at each call.
 */
#include "services/system/app_notification_service.h"

#include <QStringList>

#include <algorithm>

namespace kw {

QString appNotificationLevelName(AppNotificationLevel level) {
  switch (level) {
    case AppNotificationLevel::info: return QStringLiteral("AppNotificationLevel.info");
    case AppNotificationLevel::success: return QStringLiteral("AppNotificationLevel.success");
    case AppNotificationLevel::warning: return QStringLiteral("AppNotificationLevel.warning");
    case AppNotificationLevel::error: return QStringLiteral("AppNotificationLevel.error");
  }
  // Reached only by a value outside the enum, which gives the empty text.
  return {};
}

AppNotificationRecord AppNotificationRecord::copyWith(bool nextRead) const {
  AppNotificationRecord copy = *this;
  copy.read = nextRead;
  return copy;
}

AppNotificationService& AppNotificationService::to() {
  ServiceRegistry& registry = ServiceRegistry::instance();
  if (auto* found = registry.tryFind<AppNotificationService>()) return *found;
  return registry.put(std::make_unique<AppNotificationService>());
}

QString AppNotificationService::resolveSummary(const QString& message, const QString& summary) {
  const QString given = summary.trimmed();
  // A summary that was given is returned whole; the 96-character cut applies only to one made from
  // the message.
  if (!given.isEmpty()) return given;
  QStringList lines;
  for (const QString& line : message.split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty()) lines.append(trimmed);
  }
  const QString joined = lines.join(QLatin1Char(' '));
  if (joined.size() <= kSummaryLength) return joined;
  return joined.left(kSummaryLength) + QStringLiteral("...");
}

AppNotificationRecord AppNotificationService::push(AppNotificationPush entry) {
  // The initializers run in the order written, so resolveSummary() reads entry.message before the
  // line below moves it away. A time of 1000 after two earlier pushes gives the id "1000_2".
  AppNotificationRecord record{
      .id = QString::number(entry.timeMs) + QLatin1Char('_') + QString::number(pushCount_++),
      .title = std::move(entry.title),
      .summary = resolveSummary(entry.message, entry.summary),
      .message = std::move(entry.message),
      .level = entry.level,
      .timeMs = entry.timeMs,
      .source = std::move(entry.source),
      .read = false,
      // The producer's map stays its own.
      .meta = entry.meta.deepCopy(),
  };
  notifications_.update([&record](std::vector<AppNotificationRecord>& items) {
    // Insertion and trimming share one update. With 200 records held, the new one makes 201 and
    // the last, the earliest pushed, drops off.
    items.insert(items.begin(), record);
    if (items.size() > kMaxRecords) items.resize(kMaxRecords);
  });
  return record;
}

int AppNotificationService::unreadCount() const {
  const auto& items = notifications_.items();
  return static_cast<int>(std::count_if(items.begin(), items.end(), [](const auto& r) { return !r.read; }));
}

void AppNotificationService::markRead(const QString& id) {
  const auto& items = notifications_.items();
  const auto it = std::find_if(items.begin(), items.end(), [&id](const auto& r) { return r.id == id; });
  // An unknown id or a record already read returns before update().
  if (it == items.end() || it->read) return;
  const auto index = static_cast<std::size_t>(it - items.begin());
  notifications_.update([index](std::vector<AppNotificationRecord>& list) { list[index] = list[index].copyWith(true); });
}

void AppNotificationService::markAllRead() {
  // By index: an observer may push or clear while it is told.
  for (std::size_t i = 0; i < notifications_.size(); ++i) {
    if (notifications_.at(i).read) continue;
    notifications_.update([i](std::vector<AppNotificationRecord>& list) { list[i] = list[i].copyWith(true); });
  }
}

void AppNotificationService::clear() { notifications_.clear(); }

}  // namespace kw
