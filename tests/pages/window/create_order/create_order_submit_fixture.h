#pragma once

// The order window's submissions over the real order service: a form filled
// as the user fills it, a window for the progress dialog, a close callback
// that records, and an adapter that holds its answer until the test lets it go.

#include "common/utils/account_key_utils.h"
#include "exchanges/binance/binance_service.h"
#include "exchanges/bitget/bitget_service.h"
#include "exchanges/bybit/bybit_service.h"
#include "exchanges/htx/htx_service.h"
#include "exchanges/okx/okx_service.h"
#include "pages/window/create_order/create_order_fixture.h"

#include "services/platform/scoped_registrations.h"
#include "services/system/audio_service.h"
#include "support/held_answers.h"

#include <QWidget>

#include <optional>
#include <ostream>

namespace kw::test {

// An exchange market whose answers wait for release() while hold is set.
class HeldOrderAdapter : public OrderPlatformAdapter, public HeldAnswers {
 public:
  explicit HeldOrderAdapter(QString platform) : platform_(std::move(platform)) {}
  QString platform() const override { return platform_; }
  QCoro::Task<OrderResult> submitOrder(OrderAccount, OrderRequest request) override {
    requests.push_back(request);
    co_await gate();
    co_return answer;
  }
  QCoro::Task<Value> cancelOrderByContext(OrderAccount, Value, TradePlatformService&) override { co_return Value(); }

  OrderResult answer = OrderResult::ok(QString(), Value::object({{QStringLiteral("orderId"), 1}}), QStringLiteral("r1"));
  std::vector<OrderRequest> requests;

 private:
  QString platform_;
};

class OrderCueCounter : public AudioService {
 public:
  void playError() override { ++errors; }
  void playOpenPosition() override { ++opened; }
  int errors = 0;
  int opened = 0;
};

// What the user typed and chose.
struct OrderForm {
  QString orderType = QStringLiteral("MARKET");
  QString quantity = QStringLiteral("0.01");
  QString price{};
  QString trigger{};
  QString takeProfit{};
  QString stopLoss{};
  bool tpSl = false;
  QString unit{};  // "BTC", "USDT"; empty keeps the form's own
};

// Types the form into the window's inputs, the order type first: choosing
// it resets the unit.
inline void fillOrderForm(CreateOrderController& c, const OrderForm& form) {
  c.setOrderType(form.orderType);
  if (!form.unit.isEmpty()) c.setQuantityUnitMode(form.unit);
  c.quantity().set(0);
  c.quantityInput().setText(form.quantity);
  c.priceInput().setText(form.price);
  c.triggerPriceInput().setText(form.trigger);
  c.tpSlEnabled().set(form.tpSl);
  c.takeProfitInput().setText(form.takeProfit);
  c.stopLossInput().setText(form.stopLoss);
}

class CreateOrderSubmitFixture : public CreateOrderFixture {
 protected:
  void SetUp() override {
    CreateOrderFixture::SetUp();
    auto counting = std::make_unique<OrderCueCounter>();
    audio = counting.get();
    ServiceRegistry::instance().put<AudioService>(std::move(counting));
    // As start-up installs them: the exchanges' own futures size checks,
    // leverage requests and refreshes after a submit.
    registrations.installRulesOf(
        {BinanceService::platformRegistration(), BitGetService::platformRegistration(), OkxService::platformRegistration(),
         HtxService::platformRegistration(), ByBitService::platformRegistration()});
    window.resize(480, 640);
    window.show();
  }

  // Logs in an account of the exchange and lists BTCUSDT in both catalogs.
  void loginOn(const QString& platform) {
    login(platform);
    Value futuresRow = catalogRow(platform, QStringLiteral("BTCUSDT"), QStringLiteral("USDT"), 125);
    // HTX counts contracts of 0.001 BTC.
    if (platform == QLatin1String("HTX")) {
      futuresRow.insert(QStringLiteral("extra"), Value::object({{QStringLiteral("contract_size"), 0.001}}));
    }
    config->futuresSymbolCatalog().assign({futuresRow});
    config->spotSymbolCatalog().assign({catalogRow(platform, QStringLiteral("BTCUSDT"))});
  }

  // The window's page binds its context and its close callback.
  CreateOrderController& bind(CreateOrderController& c) {
    c.setWindowContext(&window);
    c.setCloseWindowCallback([this]() -> QCoro::Task<void> {
      ++closes;
      co_return;
    });
    return c;
  }
  CreateOrderController& futuresAt(double price) { return bind(futures(price)); }
  CreateOrderController& spotAt(double price) { return bind(spot(price)); }

  static void fill(CreateOrderController& c, const OrderForm& form) { fillOrderForm(c, form); }

  // Runs a submission to its end: answers land at once, the close waits
  // one turn of the manual scheduler.
  void run(QCoro::Task<void> task) {
    auto pending = std::make_shared<bool>(false);
    auto runner = [](QCoro::Task<void> inner, std::shared_ptr<bool> done) -> QCoro::Task<void> {
      co_await std::move(inner);
      *done = true;
    }(std::move(task), pending);
    for (int i = 0; i < 20 && !*pending; ++i) time->advance(0);
    ASSERT_TRUE(*pending) << "the submission did not end";
  }

  // Texts as std::string, so a failure prints them.
  using Texts = std::vector<std::string>;
  static Texts texts(const QStringList& list) {
    Texts out;
    for (const QString& text : list) out.push_back(text.toStdString());
    return out;
  }
  Texts messages(AppAlertType type) const {
    QStringList out;
    for (const auto& shown : alerts->shown) {
      if (shown.alert.type == type) out << shown.alert.message;
    }
    return texts(out);
  }
  Texts allMessages() const {
    QStringList out;
    for (const auto& shown : alerts->shown) out << shown.alert.message;
    return texts(out);
  }
  size_t sentCount() const {
    size_t n = 0;
    for (const auto& a : adapters) n += a->requests.size();
    return n;
  }
  // The one request the exchange market got.
  const OrderRequest& sent(const QString& platform, OrderMarketType market) {
    const auto& requests = adapter(platform, market).requests;
    if (requests.size() != 1) throw std::logic_error("expected exactly one request");
    return requests.front();
  }
  static QStringList extraKeys(const OrderRequest& request) {
    QStringList keys;
    for (const auto& [key, value] : request.extra.asMap()) keys << key;
    return keys;
  }

  QString accountKey() const {
    return controller ? controller->resolveCurrentLoginAccountKey().value_or(QString()) : QString();
  }
  // The same account's key as the order lists carry it ("id:1").
  QString listsAccountKey() const {
    const std::optional<Value> account = OrderService::findAccount(accountKey());
    return account ? AccountKeyUtils::legacy(*account) : QString();
  }

  test::ScopedRegistrations registrations;
  QWidget window;
  OrderCueCounter* audio = nullptr;
  int closes = 0;
};

}  // namespace kw::test
