// Mouth shapes. A viseme is a point group named "viseme_<n>_..."; a request sets its
// strength and asks for a start at the next tick through a small ring of start slots, so
// that the many requests between two frames collapse into one start per frame. The group
// shows for one step at its peak and then ends, and the mouth falls back to rest.

#include "speech/avatar/MVMorphProject.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

#include <cmath>

void MVMorphProject::PlayVisemes_with(int n, float level)
{
    // Numbers the model has no group for are ignored rather than read out of the table.
    if (n < 0 || n >= kVisemeCount)
        return;
    const int position = visemeIndex[n];
    if (position < 0 || position >= static_cast<int>(groups.size()))
        return;
    MVGroup& group = *groups[position];
    const double strength = static_cast<double>(group.NIteration) * static_cast<double>(level) * 9.0;
    if (!std::isfinite(strength))
        return;
    group.LearnAccseleration = static_cast<int>(std::clamp(std::trunc(strength), -2147483648.0, 2147483647.0));
    addToQueue_del(group.uuId, 1);
}

void MVMorphProject::addToQueue_del(int uuId, int ticksAhead)
{
    const int row = static_cast<int>(((static_cast<long long>(headQueue) + ticksAhead) % kQueueRows + kQueueRows) % kQueueRows);
    // Only the first slot of a row is used: the first request of a tick wins the start.
    if (queue[row][0] <= 0)
        queue[row][0] = uuId;
}

void MVMorphProject::showVisemes_with(int n, int)
{
    platform::log(platform::format("showVisemes: %d", n));
    visemeDuration = 0;
}

void MVMorphProject::serveQueue()
{
    firstTurnSinceTick = true;
    headQueue = headQueue + 1 >= kQueueRows ? 0 : headQueue + 1;
    for (auto& slot : queue[headQueue]) {
        if (slot >= 1) {
            initNewGH_and(findGroup2(slot), 0);
            slot = -1;
        }
    }
}
