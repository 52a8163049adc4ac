#pragma once

#include "support/imitation_rest_test.h"
#include "support/okx/okx_imitation.h"

namespace kw::test {

// The OKX imitation behind the exchange table, with the settings and
// manual time.
class OkxRestTest : public ImitationRestTest<OkxImitation> {
 protected:
  OkxImitation& okx = imitation;
};

}  // namespace kw::test
