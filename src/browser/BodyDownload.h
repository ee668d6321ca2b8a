#pragma once

// The download of a body into memory lives with the helpers every feature shares.
#include "utilities/BodyDownload.h"
