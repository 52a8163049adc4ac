#pragma once

#include "foundation/observable.h"

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kw {

using TranslationTable = QHash<QString, QString>;

// A table built from its literal list of key and text pairs, which must
// live as long as the table: its texts are read in place.
using TranslationEntry = std::pair<const char16_t*, const char16_t*>;
TranslationTable makeTranslationTable(std::span<const TranslationEntry> entries);

// The English and simplified Chinese tables, built once at first use.
const TranslationTable& localeUsEn();
const TranslationTable& localeZhCn();

struct Locale {
  QString languageCode;
  QString countryCode;
  QString id() const { return countryCode.isEmpty() ? languageCode : languageCode + u'_' + countryCode; }
  bool operator==(const Locale&) const = default;
};

inline const Locale kLocaleEnUs{QStringLiteral("en"), QStringLiteral("US")};
inline const Locale kLocaleZhCn{QStringLiteral("zh"), QStringLiteral("CN")};

using TranslationParams = std::vector<std::pair<QString, QString>>;

// The application's table provider.
class Translation {
 public:
  // Locale id to table; the tables are shared, not copied.
  QHash<QString, const TranslationTable*> keys() const;
  // Registers both tables, sets the en_US fallback and keeps the current
  // locale (en_US when none is set). Calling it again changes nothing.
  static void ensureRegistered();
};

// The process-wide translation look-up: registered tables, current and
// fallback locale.
class Translations {
 public:
  static Translations& instance();
  // The look-up of the calling thread: the copy a worker installed with
  // ThreadTranslationsScope, else the process-wide one. Only the owning
  // thread changes the process-wide look-up, so a worker never reads it.
  static const Translations& current();

  void addTranslations(const QHash<QString, const TranslationTable*>& tables);
  void setFallbackLocale(const Locale& locale);
  void setLocale(const Locale& locale);
  void clearLocale();
  const std::optional<Locale>& locale() const { return locale_; }
  const std::optional<Locale>& fallbackLocale() const { return fallback_; }
  int registeredCount() const { return static_cast<int>(tables_.size()); }
  // Forgets everything (tests).
  void reset();

  QString tr(const QString& key) const;
  QString tr(const QString& key, const TranslationParams& params) const;

  // A number that is new whenever a looked-up text may have changed (the
  // locale, the fallback, the tables registered) and that no other look-up
  // of the process has had: a text kept with it is still this look-up's
  // while the number stays (see KeptTranslation). Never 0.
  std::uint64_t version() const { return version_; }

  // Notifies after anything that can change a looked-up text: the locale,
  // the fallback or the tables. Shown texts re-translate on it.
  Signal<>& changes() { return changed_; }

 private:
  // Works out the tables a look-up reads, in order, after any change.
  void changed();

  std::vector<std::pair<QString, const TranslationTable*>> tables_;  // registration order
  std::optional<Locale> locale_;
  std::optional<Locale> fallback_;
  // The tables tr reads in turn (the locale's, its language's, the
  // fallback's and the fallback language's), each once: engines translate
  // texts on every step, so this is not worked out per look-up.
  std::array<const TranslationTable*, 4> chain_{};
  size_t chainLength_ = 0;
  std::uint64_t version_ = nextVersion();
  Signal<> changed_;

  static std::uint64_t nextVersion();
};

// The translation of one key asked for over and over (a node's message at
// every step), kept with the version of the look-up it came from: looked up
// again only once the calling thread's look-up has changed or is another
// one. Each thread keeps its own (declare it thread_local).
class KeptTranslation {
 public:
  explicit KeptTranslation(QString key) : key_(std::move(key)) {}
  const QString& text() {
    const Translations& look = Translations::current();
    if (version_ != look.version()) {
      text_ = look.tr(key_);
      version_ = look.version();
    }
    return text_;
  }
  const QString& key() const { return key_; }

 private:
  QString key_;
  QString text_;
  std::uint64_t version_ = 0;  // no look-up has it
};

// Installs a look-up for the calling thread until the scope ends: the
// read-only tables for one locale, fixed when the worker starts.
class ThreadTranslationsScope {
 public:
  ThreadTranslationsScope(const Locale& locale, const std::optional<Locale>& fallback);
  ~ThreadTranslationsScope();
  ThreadTranslationsScope(const ThreadTranslationsScope&) = delete;
  ThreadTranslationsScope& operator=(const ThreadTranslationsScope&) = delete;

 private:
  std::unique_ptr<Translations> own_;
  const Translations* previous_;
};

// Look-up shorthands used by every screen.
inline QString tr(const QString& key) { return Translations::current().tr(key); }
// tr(key) for a key spelled as a string literal, which its address names:
// kept per thread and literal as a KeptTranslation, for the texts an engine
// gives at every step. Never a key in a buffer that another key can reuse.
QString trLiteral(const char* key);
inline QString tr(const QString& key, const TranslationParams& params) {
  return Translations::current().tr(key, params);
}

}  // namespace kw
