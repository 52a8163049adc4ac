#include "common/i18n/translation.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <string>
#include <unordered_map>

namespace kw {

namespace {

// A text over its literal, which lives as long as the program: the table
// holds no copy of its 2,000-odd keys and texts (a user that changes a
// looked-up text gets its own copy, as with any shared text).
QString literalText(const char16_t* literal) {
  return QString::fromRawData(reinterpret_cast<const QChar*>(literal),
                              static_cast<qsizetype>(std::char_traits<char16_t>::length(literal)));
}

}  // namespace

TranslationTable makeTranslationTable(std::span<const TranslationEntry> entries) {
  TranslationTable t;
  t.reserve(static_cast<qsizetype>(entries.size()));
  for (const auto& [key, text] : entries) t.insert(literalText(key), literalText(text));
  return t;
}

QHash<QString, const TranslationTable*> Translation::keys() const {
  return {{QStringLiteral("en_US"), &localeUsEn()}, {QStringLiteral("zh_CN"), &localeZhCn()}};
}

void Translation::ensureRegistered() {
  Translations& t = Translations::instance();
  t.addTranslations(Translation().keys());
  t.setFallbackLocale(kLocaleEnUs);
  if (!t.locale()) t.setLocale(kLocaleEnUs);
}

Translations& Translations::instance() {
  static Translations translations;
  return translations;
}

namespace {
thread_local const Translations* threadTranslations = nullptr;
}  // namespace

const Translations& Translations::current() {
  return threadTranslations ? *threadTranslations : instance();
}

ThreadTranslationsScope::ThreadTranslationsScope(const Locale& locale, const std::optional<Locale>& fallback)
    : own_(std::make_unique<Translations>()), previous_(threadTranslations) {
  own_->addTranslations(Translation().keys());
  if (fallback) own_->setFallbackLocale(*fallback);
  own_->setLocale(locale);
  threadTranslations = own_.get();
}

ThreadTranslationsScope::~ThreadTranslationsScope() {
  threadTranslations = previous_;
}

std::uint64_t Translations::nextVersion() {
  // Shared by every look-up, the main one and the workers' own: two look-ups
  // never show one number, so a kept text cannot pass from one to another.
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Translations::addTranslations(const QHash<QString, const TranslationTable*>& tables) {
  // Keep a stable order (en_US before zh_CN) so "registered later wins"
  // among ids of one language does not depend on hash order.
  const auto before = tables_;
  QStringList ids = tables.keys();
  ids.sort();
  for (const QString& id : ids) {
    const TranslationTable* table = tables.value(id);
    auto it = std::find_if(tables_.begin(), tables_.end(), [&](const auto& e) { return e.first == id; });
    if (it != tables_.end()) {
      tables_.erase(it);
    }
    tables_.emplace_back(id, table);
  }
  // A table registered again may have changed its texts in place: what was
  // kept from it is looked up again, though nobody is told of a change.
  version_ = nextVersion();
  if (tables_ != before) changed();
}

void Translations::setFallbackLocale(const Locale& locale) {
  if (fallback_ == locale) return;
  fallback_ = locale;
  changed();
}

void Translations::setLocale(const Locale& locale) {
  if (locale_ == locale) return;
  locale_ = locale;
  changed();
}

void Translations::clearLocale() {
  if (!locale_) return;
  locale_.reset();
  changed();
}

void Translations::reset() {
  tables_.clear();
  locale_.reset();
  fallback_.reset();
  changed();
}

namespace {

const TranslationTable* findTable(const std::vector<std::pair<QString, const TranslationTable*>>& tables,
                                  const QString& id) {
  for (const auto& [tid, table] : tables)
    if (tid == id) return table;
  return nullptr;
}

// The table indexed by a language code: the last registered id whose part
// before the first underscore is that language.
const TranslationTable* findByLanguage(
    const std::vector<std::pair<QString, const TranslationTable*>>& tables, const QString& language) {
  const TranslationTable* found = nullptr;
  for (const auto& [tid, table] : tables) {
    const qsizetype cut = tid.indexOf(u'_');
    if ((cut < 0 ? tid : tid.left(cut)) == language) found = table;
  }
  return found;
}

}  // namespace

void Translations::changed() {
  version_ = nextVersion();
  chainLength_ = 0;
  const auto add = [&](const TranslationTable* table) {
    if (table == nullptr) return;
    // A key a table lacks it lacks again: each table is read once.
    for (size_t i = 0; i < chainLength_; ++i)
      if (chain_[i] == table) return;
    chain_[chainLength_++] = table;
  };
  if (locale_) {
    add(findTable(tables_, locale_->id()));
    add(findByLanguage(tables_, locale_->languageCode));
    if (fallback_) {
      add(findTable(tables_, fallback_->id()));
      add(findTable(tables_, fallback_->languageCode));
    }
  }
  changed_.emit();
}

QString Translations::tr(const QString& key) const {
  for (size_t i = 0; i < chainLength_; ++i) {
    auto it = chain_[i]->constFind(key);
    if (it != chain_[i]->constEnd()) return it.value();
  }
  return key;
}

QString trLiteral(const char* key) {
  thread_local std::unordered_map<const char*, KeptTranslation> kept;
  auto it = kept.find(key);
  if (it == kept.end()) it = kept.emplace(key, KeptTranslation(QString::fromLatin1(key))).first;
  return it->second.text();
}

QString Translations::tr(const QString& key, const TranslationParams& params) const {
  const QString text = tr(key);
  if (params.empty()) return text;
  // One pass over the looked-up text: a substituted value (often an
  // exchange's error text) is never scanned again for placeholders. At each
  // "@" the first parameter in order whose name follows wins, as if the
  // pairs were applied one after another; the name needs no word boundary,
  // so "@countd" takes "count".
  QString out;
  out.reserve(text.size());
  qsizetype copied = 0;
  for (qsizetype at = text.indexOf(u'@'); at >= 0; at = text.indexOf(u'@', at)) {
    const QStringView rest = QStringView(text).mid(at + 1);
    const auto match =
        std::find_if(params.begin(), params.end(), [&](const auto& p) { return rest.startsWith(p.first); });
    if (match == params.end()) {
      ++at;
      continue;
    }
    out += QStringView(text).mid(copied, at - copied);
    out += match->second;
    at += 1 + match->first.size();
    copied = at;
  }
  out += QStringView(text).mid(copied);
  return out;
}

}  // namespace kw
