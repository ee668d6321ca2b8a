#pragma once

// SHROfflineSharer: replays one share taken from the offline queue once the device is
// online again: it makes the sharer named in the entry, restores the item's image or file
// body from the queue folder (a picture is decoded on a worker), and sends it quietly. A sharer that has lost its login drops
// the entry without sending.

#include "sharing/SHRSharer.h"

#include <memory>
#include <string>

class SHRItem;

class SHROfflineSharer : public SHRSharerDelegate, public std::enable_shared_from_this<SHROfflineSharer> {
public:
    // Starts the replay on the main run loop; it keeps itself until the sharer reports.
    static std::shared_ptr<SHROfflineSharer> start(std::shared_ptr<SHRItem> item, std::string sharerId, std::string uid);

    SHROfflineSharer(std::shared_ptr<SHRItem> item, std::string sharerId, std::string uid);
    void share();
    bool readyToFinish() const { return m_readyToFinish; }

    void sharerFinishedSending(SHRSharer&) override { finish(); }
    void sharer_failedWithError_shouldRelogin(SHRSharer&, const platform::Error&, bool) override { finish(); }
    void sharerCancelledSending(SHRSharer&) override { finish(); }

private:
    void send();
    void finish();

    std::shared_ptr<SHRItem> m_item;
    std::string m_sharerId;
    std::string m_uid;
    std::shared_ptr<SHRSharer> m_sharer;
    std::shared_ptr<SHROfflineSharer> m_selfHold;
    bool m_readyToFinish { false };
};
