#pragma once

#include "common/values/app_constants.h"
#include "exchanges/htx/futures/htx_swap_accounts.h"
#include "exchanges/htx/htx_service.h"
#include "support/htx/htx_imitation.h"
#include "support/imitation_rest_test.h"

#include <gtest/gtest.h>

#include <memory>

namespace kw::test {

// HtxService against the imitation with one known key, whose signed
// requests the imitation checks as HTX does.
class HtxSignedTest : public ImitationRestTest<HtxImitation> {
 protected:
  static constexpr char kKey[] = "e2xxxxxx-99xxxxxx-84xxxxxx-7xxxx";
  static constexpr char kSecret[] = "b0xxxxxx-c6xxxxxx-94xxxxxx-dxxxx";

  void SetUp() override {
    ImitationRestTest::SetUp();
    imitation.addKey(kKey, kSecret);
    service = std::make_unique<HtxService>();
  }
  void TearDown() override {
    service.reset();
    ImitationRestTest::TearDown();
  }

  // No printed line names the key, the secret or a signature.
  void expectNothingSecretPrinted() const {
    const QString lines = printed.joined();
    EXPECT_FALSE(lines.contains(QLatin1String(kKey)));
    EXPECT_FALSE(lines.contains(QLatin1String(kSecret)));
    EXPECT_FALSE(lines.contains(u"Signature", Qt::CaseInsensitive));
  }

  // The application's one account, "main", holding the known key as the
  // account list holds credentials (secret values); its account key.
  static QString putHtxAccount() {
    AppConstants::apiAccount().assign({Value::object({{"id", 7},
                                                     {"name", "main"},
                                                     {"platform", "HTX"},
                                                     {"apiKey", Value::secret(QString::fromLatin1(kKey))},
                                                     {"apiSecret", Value::secret(QString::fromLatin1(kSecret))}})});
    return htx::resolveAccountKey(AppConstants::apiAccount().at(0));
  }

  std::unique_ptr<HtxService> service;
};

}  // namespace kw::test
