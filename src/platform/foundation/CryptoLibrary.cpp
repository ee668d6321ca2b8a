/*
 * Initialises OpenSSL on the first call only, through a function-local static.
 */
#include "platform/foundation/CryptoLibrary.h"

#include <openssl/crypto.h>

namespace platform {

void setUpCryptoLibrary()
{
    static const bool ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    (void)ready;
}

}
