#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"

#include <QString>

#include <cstddef>

namespace kw {

enum class AppNotificationLevel { info, success, warning, error };

// "AppNotificationLevel." and the member name.
QString appNotificationLevelName(AppNotificationLevel level);

// One notification of this run. Its texts are plain text: views show them
// as such, never as markup.
struct AppNotificationRecord {
  QString id{};
  QString title{};
  QString summary{};
  QString message{};
  AppNotificationLevel level = AppNotificationLevel::info;
  qint64 timeMs = 0;
  QString source{};
  bool read = false;
  Value meta = Value::map();  // kept with the record, never shown

  AppNotificationRecord copyWith(bool nextRead) const;
};

// What a producer hands to push().
struct AppNotificationPush {
  AppNotificationLevel level = AppNotificationLevel::info;
  QString message{};
  Value meta = Value::map();
  QString source{};
  QString summary{};
  qint64 timeMs = 0;
  QString title{};
};

// The notifications raised during one run, newest first, at most 200;
// nothing is stored. The live strategy host pushes, the app bar's message
// centre shows and marks them.
class AppNotificationService : public Service {
 public:
  static constexpr std::size_t kMaxRecords = 200;
  static constexpr int kSummaryLength = 96;

  // The registered service; registers a new one when there is none.
  static AppNotificationService& to();

  ObservableList<AppNotificationRecord>& notifications() { return notifications_; }
  const ObservableList<AppNotificationRecord>& notifications() const { return notifications_; }

  // The id is the time, "_" and the number of pushes before this one in the
  // run, so it stays unique after the oldest records go or a clear.
  AppNotificationRecord push(AppNotificationPush entry);
  int unreadCount() const;
  // The first record with the id, when unread; nothing else notifies.
  void markRead(const QString& id);
  // Notifies after each record it marks.
  void markAllRead();
  void clear();

  // The trimmed summary; when that is empty, the message's non-blank lines,
  // trimmed, joined by a space and cut to 96 characters and "...".
  static QString resolveSummary(const QString& message, const QString& summary);

 private:
  ObservableList<AppNotificationRecord> notifications_;
  quint64 pushCount_ = 0;
};

}  // namespace kw
