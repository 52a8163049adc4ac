#include "pages/window/account/account_add_dialog.h"

#include "pages/window/account/account_api_verify_dialog.h"
#include "pages/window/account/account_dialog_test.h"

#include "kit/components/window_bar.h"
#include "kit/widgets/dialogs/app_dialog.h"
#include "kit/widgets/fields/select_widget.h"
#include "kit/widgets/menus/app_dropdown.h"
#include "kit/widgets/menus/app_dropdown_menu.h"

#include <QDir>
#include <QFile>

namespace kw {
namespace {

using detail::VerifyButtonStatus;
using Dialog = AccountAddDialog;
using test::BinanceMarket;

class AccountAddDialogTest : public test::AccountDialogTest {
 protected:
  void SetUp() override {
    AccountDialogTest::SetUp();
    config->marketMode().set(QStringLiteral("Futures"));
    opened = test::launch(Dialog::show(&window));
    settle([&] { return find<Dialog>() != nullptr; });
    ASSERT_NE(dialog(), nullptr);
  }

  Dialog* dialog() const { return find<Dialog>(); }
  void fill(const QString& remark, const QString& key, const QString& secret) {
    type(dialog()->remarkField(), remark);
    type(dialog()->apiKeyField(), key);
    type(dialog()->apiSecretField(), secret);
  }
  void fillValid() {
    fill(QStringLiteral("main"), QStringLiteral("  ") + QString::fromLatin1(kKey) + QStringLiteral(" "),
         QString::fromLatin1(kSecret));
  }
  // Taps verify and finishes the verification dialog once it passed.
  void verifyKey() {
    click(dialog()->verifyButton());
    ASSERT_TRUE(settle([&] { return find<AccountApiVerifyDialog>() && find<AccountApiVerifyDialog>()->finished(); }));
    ASSERT_TRUE(find<AccountApiVerifyDialog>()->allPassed());
    click(find<AccountApiVerifyDialog>()->actionButton());
    ASSERT_TRUE(settle([&] { return dialog()->verifyStatus() == VerifyButtonStatus::success; }));
  }
  void confirm() { click(dialog()->confirmButton()); }
  QString verifyLabel() const { return dialog()->verifyButton()->options().text.value_or(QString()); }
  // Chooses an exchange in the selector with the pointer.
  void choosePlatform(int row) {
    SelectWidget* select = dialog()->platformSelect();
    QTest::mouseClick(select->field(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(select->isOpen());
    time->advance(200);
    QTest::mouseClick(select->dropdown()->menu()->rows()[static_cast<size_t>(row)], Qt::LeftButton, {}, QPoint(5, 5));
    settle([&] { return !select->isOpen(); });
  }
  qint64 storedAccounts() {
    return test::awaitSync(database->getApiAccounts()).size();
  }
  // No file of the data folder holds the key or the secret as typed.
  bool credentialsEncryptedAtRest() const {
    for (const QString& name : QDir(dataDir()).entryList(QDir::Files)) {
      QFile file(dataDir() + QLatin1Char('/') + name);
      if (!file.open(QIODevice::ReadOnly)) return false;
      const QByteArray bytes = file.readAll();
      if (bytes.contains(kKey) || bytes.contains(kSecret)) return false;
    }
    return true;
  }

  std::shared_ptr<test::Pending<void>> opened;
};

// The save checks in their order; each the first to fail, with its
// warning, the dialog open and the inputs as typed.
TEST_F(AccountAddDialogTest, TheSaveChecksRunInOrderAndTheFirstFailureWarns) {
  struct Case {
    const char* remark;
    const char* key;
    const char* secret;
    const char* warning;
  };
  const Case cases[] = {
      {"", "", "", "Please enter an account remark"},
      {"    ", "k", "s", "Please enter an account remark"},
      {"abcdefghijklmnop", "", "", "Remark cannot exceed 15 characters"},
      {"abcdefghijklmno", "", "s", "Please enter the complete API Key and secret"},
      {"abcdefghijklmno", "k", "  ", "Please enter the complete API Key and secret"},
      {"abcdefghijklmno", "k", "s", "Please verify API Key first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    fill(QString::fromLatin1(c.remark), QString::fromLatin1(c.key), QString::fromLatin1(c.secret));
    confirm();
    const auto shown = takeAlert();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->type, AppAlertType::warning);
    EXPECT_EQ(shown->message, QString::fromLatin1(c.warning));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->remarkField()->text(), QString::fromLatin1(c.remark));
    EXPECT_FALSE(dialog()->saving());
  }
  // A failed check marks the key as failed; the verify-first warning leaves it.
  EXPECT_EQ(dialog()->verifyStatus(), VerifyButtonStatus::failed);
  EXPECT_EQ(verifyLabel(), QStringLiteral("reverify_label"));
  EXPECT_EQ(storedAccounts(), 0);
  EXPECT_TRUE(binance.signedCalls().isEmpty());
}

TEST_F(AccountAddDialogTest, AVerifiedKeyIsLoggedInStoredEncryptedAndItsSessionStarts) {
  fillValid();
  EXPECT_EQ(dialog()->apiSecretField()->lineEditor()->echoMode(), QLineEdit::Password);
  verifyKey();
  EXPECT_EQ(verifyLabel(), QStringLiteral("verified_label"));
  EXPECT_FALSE(dialog()->verifyButton()->reacts());
  EXPECT_TRUE(dialog()->apiKeyField()->lineEditor()->isReadOnly());
  EXPECT_TRUE(dialog()->apiSecretField()->lineEditor()->isReadOnly());
  // A failed remark check keeps the verified key.
  type(dialog()->remarkField(), QString());
  confirm();
  ASSERT_TRUE(takeAlert().has_value());
  EXPECT_EQ(dialog()->verifyStatus(), VerifyButtonStatus::success);

  type(dialog()->remarkField(), QStringLiteral(" main "));
  confirm();
  ASSERT_TRUE(settle([&] { return opened->done || alert(); }));
  ASSERT_EQ(alert(), nullptr) << alert()->message()->text().toStdString();
  ASSERT_TRUE(settle([&] { return opened->done; }));
  EXPECT_EQ(audio->loginCues, 1);

  const std::optional<Value> current = accounts->currentLoggedInAccount();
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(current->value("name"), Value("main"));
  EXPECT_EQ(current->value("platform"), Value("Binance"));
  // Trimmed before storage.
  EXPECT_EQ(current->value("apiKey").revealSecret(), QString::fromLatin1(kKey));
  EXPECT_EQ(storedAccounts(), 1);
  EXPECT_TRUE(credentialsEncryptedAtRest());

  // The account's own futures session reaches the imitation.
  ASSERT_TRUE(settle([&] { return sessions->sessionKeys().size() == 1; }));
  const QString userKey = sessions->sessionKeys().front() + QStringLiteral("_futures_user");
  ASSERT_TRUE(settle([&] { return sockets->isConnected(userKey); }));
  EXPECT_FALSE(binance.userStreamKeys(true).isEmpty());
}

// Closing the dialog while the exchange's login runs stores nothing, and
// the socket that login opened does not stay.
TEST_F(AccountAddDialogTest, ClosingDuringTheLoginLeavesNoAccountAndNoSession) {
  fillValid();
  verifyKey();
  const int socketsBefore = binance.sockets().connectionCount();
  confirm();
  ASSERT_TRUE(settle([&] { return binance.listenKeyCallCount(BinanceMarket::UsdtFutures, "POST") == 1; }));
  EXPECT_TRUE(dialog()->saving());
  EXPECT_FALSE(dialog()->cancelButton()->reacts());
  confirm();  // a second confirm while the first runs does nothing
  click(find<AppDialog>()->titleBar()->findChild<ButtonWidget*>());
  ASSERT_TRUE(settle([&] { return diagnostics.joined().contains(QStringLiteral("closed during the login")); }));
  ASSERT_TRUE(settle([&] { return opened->done && gone<Dialog>(); }));
  EXPECT_GT(binance.sockets().connectionCount(), socketsBefore) << "the login did open its socket";
  ASSERT_TRUE(settle([&] { return binance.userStreamKeys(true).isEmpty(); }));
  EXPECT_FALSE(sockets->isConnected(BinanceService::kFuturesUserWsKey));
  EXPECT_EQ(storedAccounts(), 0);
  EXPECT_TRUE(AppConstants::apiAccount().empty());
  EXPECT_TRUE(sessions->sessionKeys().empty());
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(audio->loginCues, 0);
  EXPECT_EQ(binance.listenKeyCallCount(BinanceMarket::UsdtFutures, "POST"), 1);
}

// The key of any stored account of the exchange is refused, not only the
// current one's.
TEST_F(AccountAddDialogTest, TheKeyOfAnotherStoredAccountOfTheExchangeIsRefused) {
  test::awaitSync(accounts->saveAccountAndCache(SecretText(QString::fromLatin1(kKey)), SecretText(),
                                          SecretText(QString::fromLatin1(kSecret)), QStringLiteral("first"),
                                          QStringLiteral("Binance")));
  test::awaitSync(accounts->saveAccountAndCache(SecretText(QStringLiteral("other-key")), SecretText(),
                                          SecretText(QStringLiteral("other-secret")), QStringLiteral("second"),
                                          QStringLiteral("Binance")));
  ASSERT_EQ(accounts->currentLoggedInAccount()->value("name"), Value("second"));
  fillValid();
  verifyKey();
  const int listenKeysBefore = binance.listenKeyCallCount(BinanceMarket::UsdtFutures, "POST");
  confirm();
  const auto shown = takeAlert();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->type, AppAlertType::warning);
  EXPECT_EQ(shown->message, QStringLiteral("This API Key already exists, do not add it again"))
      << shown->message.toStdString();
  EXPECT_EQ(dialog()->verifyStatus(), VerifyButtonStatus::success);
  EXPECT_EQ(storedAccounts(), 2);
  (void)listenKeysBefore;
}

// Another exchange clears the key fields and the verification; OKX asks
// for a passphrase.
TEST_F(AccountAddDialogTest, ChoosingAnotherExchangeClearsTheKeyAndShowsItsFields) {
  fillValid();
  verifyKey();
  EXPECT_FALSE(dialog()->apiPassphraseField()->isVisible());
  choosePlatform(2);  // OKX
  EXPECT_EQ(dialog()->selectedPlatform(), QStringLiteral("OKX"));
  EXPECT_EQ(dialog()->verifyStatus(), VerifyButtonStatus::idle);
  EXPECT_EQ(verifyLabel(), QStringLiteral("verify_label"));
  EXPECT_TRUE(dialog()->apiKeyField()->text().isEmpty());
  EXPECT_TRUE(dialog()->apiSecretField()->text().isEmpty());
  EXPECT_EQ(dialog()->remarkField()->text(), QStringLiteral("main"));
  EXPECT_TRUE(dialog()->apiPassphraseField()->isVisible());
  EXPECT_FALSE(dialog()->apiKeyField()->lineEditor()->isReadOnly());

  type(dialog()->apiKeyField(), QStringLiteral("k"));
  type(dialog()->apiSecretField(), QStringLiteral("s"));
  click(dialog()->verifyButton());
  auto shown = takeAlert();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->message, QStringLiteral("Please enter API Passphrase"));
  EXPECT_EQ(dialog()->verifyStatus(), VerifyButtonStatus::idle);
  EXPECT_EQ(find<AccountApiVerifyDialog>(), nullptr);
  confirm();
  shown = takeAlert();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->message, QStringLiteral("Please enter API Passphrase"));
}

TEST_F(AccountAddDialogTest, TheEyeShowsTheSecretAndCancelClosesWithNothingStored) {
  type(dialog()->apiSecretField(), QStringLiteral("s3cret"));
  click(dialog()->apiSecretEye());
  time->advance(1);
  EXPECT_FALSE(dialog()->apiSecretObscured());
  EXPECT_EQ(dialog()->apiSecretField()->lineEditor()->echoMode(), QLineEdit::Normal);
  click(dialog()->apiSecretEye());
  time->advance(1);
  EXPECT_EQ(dialog()->apiSecretField()->lineEditor()->echoMode(), QLineEdit::Password);
  click(dialog()->cancelButton());
  ASSERT_TRUE(settle([&] { return opened->done && gone<Dialog>(); }));
  EXPECT_EQ(storedAccounts(), 0);
}

}  // namespace
}  // namespace kw
