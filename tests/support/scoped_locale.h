#pragma once

#include "common/i18n/translation.h"

#include <optional>

namespace kw::test {

// Keeps the interface locale of the process for one scope: the given one
// (with both tables registered) or, without one, whatever the code under
// test sets; the previous locale comes back at the end.
class ScopedLocale {
 public:
  ScopedLocale() : previous_(Translations::instance().locale()) {}
  explicit ScopedLocale(const Locale& locale) : ScopedLocale() {
    Translation::ensureRegistered();
    Translations::instance().setLocale(locale);
  }
  ~ScopedLocale() {
    if (previous_) {
      Translations::instance().setLocale(*previous_);
    } else {
      Translations::instance().clearLocale();
    }
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  std::optional<Locale> previous_;
};

}  // namespace kw::test
