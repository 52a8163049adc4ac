#pragma once
// libcrypto started for the whole process, first thing in each program's
// main, before anything else touches it.
//
// By default libcrypto cleans up at the process's exit and in doing so takes
// down the keys of its per-thread state. A thread still ending then (a pool
// thread that hashed a blueprint file: the pool has counted it done, its
// thread-local clean-up has not run yet) never frees its state; the leak
// checker reports it. Left to the process's end, every thread frees its own
// state as it ends, and the rest goes with the process.
#include <openssl/crypto.h>

namespace kw {

inline void startCryptoLibrary() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }

}  // namespace kw
