#include "platform/graphics/PictureDecoding.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"

#include <memory>

namespace platform {

bool PictureDecoding::submit(std::function<void()> job)
{
    // Never destroyed: a worker may still be decoding while the process exits.
    static std::shared_ptr<OperationQueue>* const queue = [] {
        auto* made = new std::shared_ptr<OperationQueue>(OperationQueue::create());
        (*made)->setName("pictureDecoding");
        (*made)->setMaxConcurrentOperationCount(kWorkers);
        return made;
    }();
    // Counted loosely: jobs submitted at the same moment from two threads may both pass.
    if ((*queue)->operationCount() >= kMostWaiting + kWorkers) {
        log("A picture was not decoded: too many pictures wait already.");
        return false;
    }
    (*queue)->addOperationWithBlock(std::move(job));
    return true;
}

}
