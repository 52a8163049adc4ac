#pragma once

#include "common/i18n/translation.h"

#include <gtest/gtest.h>

namespace kw::test {

// Runs each test with both translation tables registered and English as the
// interface language, and leaves the look-up that way afterwards.
class CatalogLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override { useLocale(kLocaleEnUs); }
  void TearDown() override {
    Translations::instance().reset();
    useLocale(kLocaleEnUs);
  }

  static void useLocale(const Locale& locale) {
    Translation::ensureRegistered();
    Translations::instance().setLocale(locale);
  }

  // Only the one table of the locale and no fallback, so that a key missing
  // from it reads back as the key itself.
  static void useOnlyTableOf(const Locale& locale, const TranslationTable& table) {
    Translations& t = Translations::instance();
    t.reset();
    t.addTranslations({{locale.id(), &table}});
    t.setLocale(locale);
  }
};

}  // namespace kw::test
