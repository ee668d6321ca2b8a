#pragma once

// OpenSSL, set up once for the whole process without the clean-up it otherwise runs when
// the process exits: threads may still hash or encode while the process ends (the
// analytics session starts on a thread of its own), and OpenSSL freeing its tables under
// them crashes the exit. Each of our files that calls OpenSSL sets it up so while the
// program's statics are made, before anything else (libcurl, loaded later) can set it up
// with the clean-up; the first set-up decides.

namespace platform {

void setUpCryptoLibrary();

}
