#include "common/i18n/translation.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace kw {
namespace {

QStringList expectedKeys() {
  QFile f(QStringLiteral(KW_TEST_DATA_DIR "/common/i18n/translation_keys.txt"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  QStringList keys;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (!line.trimmed().isEmpty()) keys << QString::fromUtf8(line.trimmed());
  }
  return keys;
}

class TranslationTest : public ::testing::Test {
 protected:
  void SetUp() override { Translations::instance().reset(); }
  void TearDown() override { Translations::instance().reset(); }

  static void useLocale(const Locale& locale) {
    Translation::ensureRegistered();
    Translations::instance().setLocale(locale);
  }
};

TEST_F(TranslationTest, BothTablesHoldExactlyTheKeyVocabulary) {
  const QStringList keys = expectedKeys();
  // The vocabulary list's length: a key is added to or removed from both
  // tables and the list on purpose, never lost by a merge.
  ASSERT_EQ(keys.size(), 2347);
  const QSet<QString> want(keys.begin(), keys.end());
  for (const TranslationTable* table : {&localeUsEn(), &localeZhCn()}) {
    const QList<QString> have = table->keys();
    EXPECT_EQ(QSet<QString>(have.begin(), have.end()), want);
    EXPECT_EQ(table->size(), 2347);
  }
}

TEST_F(TranslationTest, TextsAreNonEmptyAndNeverTheirKey) {
  static const QRegularExpression keyForm(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)*$"));
  for (const TranslationTable* table : {&localeUsEn(), &localeZhCn()}) {
    for (auto it = table->constBegin(); it != table->constEnd(); ++it) {
      EXPECT_TRUE(keyForm.match(it.key()).hasMatch()) << it.key().toStdString();
      EXPECT_FALSE(it.value().trimmed().isEmpty()) << it.key().toStdString();
      EXPECT_NE(it.value(), it.key()) << it.key().toStdString();
    }
  }
}

TEST_F(TranslationTest, PlaceholdersMatchBetweenLanguages) {
  // A unit letter may follow a placeholder ("@countd" / "@count天"), so a
  // name in one language must be the other's name or start with it.
  static const QRegularExpression placeholder(QStringLiteral("@[A-Za-z][A-Za-z0-9]*"));
  auto names = [](const QString& text) {
    QStringList out;
    for (auto m = placeholder.globalMatch(text); m.hasNext();) out << m.next().captured();
    return out;
  };
  auto covered = [](const QStringList& from, const QStringList& in) {
    for (const QString& a : from) {
      const bool found = std::any_of(in.begin(), in.end(),
                                     [&](const QString& b) { return a.startsWith(b) || b.startsWith(a); });
      if (!found) return false;
    }
    return true;
  };
  for (auto it = localeUsEn().constBegin(); it != localeUsEn().constEnd(); ++it) {
    const QStringList en = names(it.value());
    const QStringList zh = names(localeZhCn().value(it.key()));
    EXPECT_TRUE(covered(en, zh) && covered(zh, en)) << it.key().toStdString();
  }
}

TEST_F(TranslationTest, SameTextInBothLanguages) {
  for (const char* key : {"extension_spot", "extension_futures", "english_language", "feedback_telegram",
                          "api_key_label", "api_passphrase_label", "user_id", "node_true_label",
                          "node_false_label", "blueprint_template_demo_grid_trading_desc",
                          "email_address_example"}) {
    const QString k = QString::fromLatin1(key);
    EXPECT_EQ(localeUsEn().value(k), localeZhCn().value(k)) << key;
  }
  EXPECT_EQ(localeUsEn().value(QStringLiteral("api_key_label")), QStringLiteral("API Key"));
}

struct ParamCase {
  const char* key;
  TranslationParams params;
  const char16_t* english;
  const char16_t* chinese;  // nullptr: not checked
};

TEST_F(TranslationTest, LooksUpWithParametersInBothLanguages) {
  const ParamCase cases[] = {
      {"indicator", {}, u"Indicator", u"指标"},
      {"extension_days_ago", {{"count", "3"}}, u"3d ago", u"3天前"},
      {"extension_days", {{"count", "5"}}, u"5d", u"5天"},
      {"extension_months", {{"count", "5"}}, u"5mo", u"5月"},
      {"current_leverage_exceeds_max",
       {{"selected", "20"}, {"max", "10"}},
       u"Current leverage 20x exceeds the maximum leverage 10x",
       nullptr},
      {"toggle_indicator_hint",
       {{"count", "2"}},
       u"Click to enable or remove indicators. Currently enabled: 2/4.",
       nullptr},
      {"binance_order_submit_failed_http",
       {{"statusCode", "400"}},
       u"Binance order submit failed (HTTP 400)",
       u"下单失败(HTTP 400)"},
      {"blueprint_visualizing_replay_progress",
       {{"processed", "50"}, {"total", "200"}, {"percent", "25"}},
       u"Visualizing replay... 50/200 (25%)",
       nullptr},
  };
  for (const auto& c : cases) {
    useLocale(kLocaleEnUs);
    EXPECT_EQ(tr(QString::fromLatin1(c.key), c.params), QString::fromUtf16(c.english)) << c.key;
    if (c.chinese) {
      useLocale(kLocaleZhCn);
      EXPECT_EQ(tr(QString::fromLatin1(c.key), c.params), QString::fromUtf16(c.chinese)) << c.key;
    }
  }
}

TEST_F(TranslationTest, ALookedUpTextChangedByItsUserLeavesTheTableAsItWas) {
  // The tables read their literals in place; every way a user changes or
  // hands on a looked-up text works on its own copy.
  const std::pair<const Locale*, const char*> lookUps[] = {
      {&kLocaleEnUs, "indicator"}, {&kLocaleZhCn, "indicator"}, {&kLocaleEnUs, "extension_days_ago"}};
  for (const auto& [locale, key] : lookUps) {
    useLocale(*locale);
    const QString before = tr(QString::fromLatin1(key));
    QString changed = tr(QString::fromLatin1(key));
    ASSERT_EQ(changed.utf16()[changed.size()], u'\0') << key;
    changed[0] = u'#';
    changed.append(u'!');
    QString replaced = tr(QString::fromLatin1(key));
    replaced.replace(0, 1, QStringLiteral("*"));
    QString written = tr(QString::fromLatin1(key));
    written.data()[1] = u'?';
    EXPECT_EQ(tr(QString::fromLatin1(key)), before) << key;
  }
}

struct SubstitutionCase {
  const char* name;
  const char* text;  // a text that is no key comes back as written
  TranslationParams params;
  const char* want;
};

TEST_F(TranslationTest, SubstitutesInOnePassOverTheText) {
  const SubstitutionCase cases[] = {
      {"no parameters", "@count left", {}, "@count left"},
      {"unknown parameter changes nothing", "@count left", {{"unused", "x"}}, "@count left"},
      {"unknown placeholder stays as written", "@who has @count", {{"count", "2"}}, "@who has 2"},
      {"lone and trailing @", "@ a@ @@count", {{"count", "2"}}, "@ a@ @2"},
      {"unit letter follows the name", "@countd ago, Max @maxx", {{"count", "3"}, {"max", "10"}}, "3d ago, Max 10x"},
      {"every occurrence", "@a/@a/@a", {{"a", "1"}}, "1/1/1"},
      {"value naming a later parameter is not scanned", "@a and @b", {{"a", "@b"}, {"b", "B"}}, "@b and B"},
      {"value holding its own name", "@a-@a", {{"a", "@a@a"}}, "@a@a-@a@a"},
      {"value ending in @ does not join the text after it", "@ab", {{"a", "@"}, {"b", "B"}}, "@b"},
      {"empty value does not join its neighbours", "@@ab", {{"a", ""}, {"b", "B"}}, "@b"},
      // Not the longest name: the first pair in order whose name follows the "@".
      {"shorter name first", "@countd", {{"count", "1"}, {"countd", "D"}}, "1d"},
      {"longer name first", "@countd", {{"countd", "D"}, {"count", "1"}}, "D"},
  };
  useLocale(kLocaleEnUs);
  for (const auto& c : cases) {
    EXPECT_EQ(tr(QString::fromUtf8(c.text), c.params).toStdString(), c.want) << c.name;
  }
  // An exchange's error text that looks like a placeholder reaches the screen as sent.
  EXPECT_EQ(tr(QStringLiteral("binance_error_with_code_message"), {{"code", "@msg"}, {"msg", "x"}}).toStdString(),
            "Binance error: @msg x");
  EXPECT_TRUE(tr(QStringLiteral("toggle_indicator_hint")).contains(QStringLiteral("@count")));
}

TEST_F(TranslationTest, LookUpRules) {
  // No locale yet: the key itself.
  EXPECT_EQ(tr(QStringLiteral("indicator")), QStringLiteral("indicator"));
  Translation::ensureRegistered();
  ASSERT_TRUE(Translations::instance().locale().has_value());
  EXPECT_EQ(*Translations::instance().locale(), kLocaleEnUs);
  // A text that is not a key comes back unchanged in both languages.
  EXPECT_EQ(tr(QStringLiteral("Moving Average")), QStringLiteral("Moving Average"));
  Translations::instance().setLocale(kLocaleZhCn);
  EXPECT_EQ(tr(QStringLiteral("Moving Average")), QStringLiteral("Moving Average"));
  // zh_TW is served by the table indexed under its language.
  Translations::instance().setLocale(Locale{QStringLiteral("zh"), QStringLiteral("TW")});
  EXPECT_EQ(tr(QStringLiteral("indicator")), QStringLiteral("指标"));
  // An unknown language falls back to English.
  Translations::instance().setLocale(Locale{QStringLiteral("fr"), QStringLiteral("FR")});
  EXPECT_EQ(tr(QStringLiteral("indicator")), QStringLiteral("Indicator"));
}

TEST_F(TranslationTest, FallsBackToEnglishWhenTheCurrentTableLacksAKey) {
  static const TranslationTable partial{{QStringLiteral("indicator"), QStringLiteral("Indikator")}};
  Translation::ensureRegistered();
  Translations::instance().setLocale(Locale{QStringLiteral("de"), QStringLiteral("DE")});
  EXPECT_EQ(tr(QStringLiteral("indicator")), QStringLiteral("Indicator"));
  // A table registered while its locale is on is read from then on.
  Translations::instance().addTranslations({{QStringLiteral("de_DE"), &partial}});
  EXPECT_EQ(tr(QStringLiteral("indicator")), QStringLiteral("Indikator"));
  EXPECT_EQ(tr(QStringLiteral("close_label")), QStringLiteral("Close"));
  Translations::instance().clearLocale();
  EXPECT_EQ(tr(QStringLiteral("close_label")), QStringLiteral("close_label"));
}

TEST_F(TranslationTest, RegisteringAgainChangesNothing) {
  Translation::ensureRegistered();
  Translations::instance().setLocale(kLocaleZhCn);
  Translation::ensureRegistered();
  Translation::ensureRegistered();
  EXPECT_EQ(Translations::instance().registeredCount(), 2);
  EXPECT_EQ(*Translations::instance().locale(), kLocaleZhCn);
  EXPECT_EQ(tr(QStringLiteral("idle_window")), QStringLiteral("空闲窗口"));
}

// Shown texts re-translate on the notice, so it comes once for each change
// of what a look-up gives, and never for a call that changes nothing.
TEST_F(TranslationTest, ChangesAreNoticedOnceAndOnlyWhenSomethingChanged) {
  Translations& t = Translations::instance();
  int notices = 0;
  Lifetime lifetime;
  t.changes().subscribe([&] { ++notices; }, lifetime);

  Translation::ensureRegistered();  // tables, fallback and locale
  const int afterRegistering = notices;
  EXPECT_GT(afterRegistering, 0);
  Translation::ensureRegistered();
  EXPECT_EQ(notices, afterRegistering) << "registering again";

  t.setLocale(kLocaleZhCn);
  EXPECT_EQ(notices, afterRegistering + 1);
  t.setLocale(kLocaleZhCn);
  t.setFallbackLocale(kLocaleEnUs);
  EXPECT_EQ(notices, afterRegistering + 1) << "the same values again";
  t.clearLocale();
  t.clearLocale();
  EXPECT_EQ(notices, afterRegistering + 2);
}

// A kept text is the look-up's own for as long as its version stays: every
// change of what a look-up can give (the locale, the fallback, a table
// registered, a reset) and every other look-up (a worker's) has a version
// of its own, so a kept text follows each of them.
TEST_F(TranslationTest, AKeptTextFollowsEveryChangeOfTheLookUp) {
  static const TranslationTable partial{{QStringLiteral("indicator"), QStringLiteral("Indikator")}};
  Translations& t = Translations::instance();
  KeptTranslation kept(QStringLiteral("indicator"));
  const auto both = [&] { return std::pair{kept.text(), trLiteral("indicator")}; };
  const auto is = [](const QString& text) { return std::pair{text, text}; };
  EXPECT_EQ(both(), is(QStringLiteral("indicator"))) << "no tables yet";
  Translation::ensureRegistered();
  EXPECT_EQ(both(), is(QStringLiteral("Indicator")));
  const std::uint64_t english = t.version();
  t.setLocale(kLocaleZhCn);
  EXPECT_EQ(both(), is(QStringLiteral("指标")));
  EXPECT_NE(t.version(), english);
  t.setLocale(Locale{QStringLiteral("de"), QStringLiteral("DE")});
  EXPECT_EQ(both(), is(QStringLiteral("Indicator"))) << "the fallback's";
  t.addTranslations({{QStringLiteral("de_DE"), &partial}});
  EXPECT_EQ(both(), is(QStringLiteral("Indikator"))) << "a table registered while its locale is on";
  t.setFallbackLocale(kLocaleZhCn);
  t.clearLocale();
  EXPECT_EQ(both(), is(QStringLiteral("indicator"))) << "no locale";
  t.setLocale(kLocaleEnUs);
  {
    // A worker's own look-up on this thread, then the process-wide one again.
    const ThreadTranslationsScope worker(kLocaleZhCn, kLocaleEnUs);
    EXPECT_NE(Translations::current().version(), t.version());
    EXPECT_EQ(both(), is(QStringLiteral("指标")));
  }
  EXPECT_EQ(both(), is(QStringLiteral("Indicator")));
  t.reset();
  EXPECT_EQ(both(), is(QStringLiteral("indicator"))) << "reset";
}

}  // namespace
}  // namespace kw
