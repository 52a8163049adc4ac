#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace kw::test {

// Sets (or, with an empty value, unsets) environment variables for a scope.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, QByteArray>> values)
      : ScopedEnv(std::vector<std::pair<const char*, QByteArray>>(values)) {}
  // One variable; none unsets it.
  ScopedEnv(const char* name, std::optional<QByteArray> value)
      : ScopedEnv(std::vector<std::pair<const char*, QByteArray>>{{name, value.value_or(QByteArray())}}) {}
  explicit ScopedEnv(std::vector<std::pair<const char*, QByteArray>> values) {
    for (const auto& [name, value] : values) {
      saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
      if (value.isEmpty()) qunsetenv(name);
      else qputenv(name, value);
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->wasSet) qputenv(it->name, it->value);
      else qunsetenv(it->name);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Every exchange's host replacement unset, so the exchange table reads as
  // written (the test programs point it at a refusing local port).
  static std::vector<std::pair<const char*, QByteArray>> exchangeTableAsWritten() {
    return {{"KWELT_ENDPOINT_BINANCE_HOST", {}}, {"KWELT_ENDPOINT_BYBIT_HOST", {}}, {"KWELT_ENDPOINT_OKX_HOST", {}},
            {"KWELT_ENDPOINT_BITGET_HOST", {}},  {"KWELT_ENDPOINT_HTX_HOST", {}}};
  }

  // Every proxy variable unset.
  static std::vector<std::pair<const char*, QByteArray>> noProxies() {
    return {{"HTTPS_PROXY", {}}, {"https_proxy", {}}, {"HTTP_PROXY", {}}, {"http_proxy", {}},
            {"ALL_PROXY", {}},   {"all_proxy", {}},   {"NO_PROXY", {}},   {"no_proxy", {}}};
  }

 private:
  struct Saved {
    const char* name;
    QByteArray value;
    bool wasSet;
  };
  std::vector<Saved> saved_;
};

}  // namespace kw::test
