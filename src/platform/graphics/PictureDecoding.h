#pragma once

// PictureDecoding: the few workers that decode (and write again) pictures from outside:
// a page's picture to save or copy, site icons, read-later copies' pictures, another
// program's clipboard. A picture can cost seconds, and a page or a library can ask for
// hundreds at once, so they are decoded kWorkers at a time and at most kMostWaiting wait;
// what comes beyond that is refused rather than queued without end.

#include <cstddef>
#include <functional>

namespace platform {

class PictureDecoding {
public:
    static constexpr int kWorkers = 2;
    static constexpr std::size_t kMostWaiting = 64;

    // Runs `job` on a worker; false, and `job` never runs, when kMostWaiting jobs already
    // wait.
    static bool submit(std::function<void()> job);
};

}
