// What makes the avatar move: the play commands that start groups, expressions and
// scenarios at the next tick; the idle behaviour (a random scenario and a gaze that
// wanders near the centre, turning head and eyes through the "FollowingCursor"
// scenario); eye offsets; the head sway and nod while speaking.

#include "speech/avatar/AnimationThread.h"
#include "speech/avatar/AvatarFixedPoint.h"
#include "speech/avatar/MVMorphProject.h"

#include "platform/foundation/Random.h"
#include "platform/ui/ImageView.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

using namespace platform;

// Adds randomBelow(b - a) to a, taking the span in 64 bits so b - a cannot overflow; when b is not
// above a, the result is a.
int MVMorphProject::getRandomWith_and(int a, int b)
{
    if (b <= a)
        return a;
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(b) - a);
    return static_cast<int>(a + static_cast<std::int64_t>(randomBelow(span)));
}

// ---- Finding model items ----

std::shared_ptr<MVGroup> MVMorphProject::findGroup(std::string_view name) const
{
    // Each find scans in order and returns the first match by name or uuId, or null when none
    // matches.
    for (const auto& group : groups) {
        if (group->name == name)
            return group;
    }
    return nullptr;
}

std::shared_ptr<MVGroup> MVMorphProject::findGroup2(int uuId) const
{
    for (const auto& group : groups) {
        if (group->uuId == uuId)
            return group;
    }
    return nullptr;
}

std::shared_ptr<MVExpression> MVMorphProject::findExpression(std::string_view name) const
{
    for (const auto& expression : expressions) {
        if (expression->name == name)
            return expression;
    }
    return nullptr;
}

std::shared_ptr<MVExpression> MVMorphProject::findExpression2(int uuId) const
{
    for (const auto& expression : expressions) {
        if (expression->uuId == uuId)
            return expression;
    }
    return nullptr;
}

std::shared_ptr<MVScenario> MVMorphProject::findScenario(std::string_view name) const
{
    for (const auto& scenario : scenarious) {
        if (scenario->name == name)
            return scenario;
    }
    return nullptr;
}

// ---- Play commands ----

void MVMorphProject::addWaiting(const std::shared_ptr<MVGroup>& group)
{
    // Null groups and groups beyond kMaxWaitingGroups are dropped without notice; the same group
    // can be queued more than once.
    if (group && waitGroups.size() < kMaxWaitingGroups)
        waitGroups.push_back(group);
}

void MVMorphProject::playAU(const std::string& name)
{
    // A name is tried as a group, then an expression, then a scenario. An unknown name still
    // reaches playScenario with null, which sets fromScenario, so every group already waiting
    // starts with delay 0.
    if (auto group = findGroup(name)) {
        playGroup(group);
        return;
    }
    if (auto expression = findExpression(name)) {
        playExpression(expression->uuId);
        return;
    }
    playScenario(findScenario(name));
}

void MVMorphProject::playGroup(const std::shared_ptr<MVGroup>& group)
{
    if (group && !group->UnRemove)
        addWaiting(group);
}

void MVMorphProject::playExpression(int uuId)
{
    auto expression = findExpression2(uuId);
    if (!expression)
        return;
    // index holds positions in groups; positions out of range and UnRemove groups are skipped, and
    // Role 3 groups get their gaze path rebuilt before they queue.
    for (int position : expression->index) {
        if (position < 0 || position >= static_cast<int>(groups.size()))
            continue;
        const auto& group = groups[position];
        if (group->UnRemove)
            continue;
        if (group->Role == 3)
            setGazeAUFrame(*group);
        addWaiting(group);
    }
}

void MVMorphProject::playScenario(const std::shared_ptr<MVScenario>& scenario)
{
    // fromScenario makes startWaitingGroups take each delay from SelScenario by position in the
    // wait list instead of from the group's Delay.
    fromScenario = true;
    SelScenario = scenario;
    if (!scenario)
        return;
    // Only entries present in both parallel arrays play; grouptype 0 names a group by uuId, and
    // any other value names an expression.
    const std::size_t entries = std::min({ scenario->uuId.size(), scenario->grouptype.size() });
    for (std::size_t i = 0; i < entries; ++i) {
        if (scenario->grouptype[i] == 0) {
            auto group = findGroup2(scenario->uuId[i]);
            if (!group || group->UnRemove)
                continue;
            if (group->Role == 3)
                setGazeAUFrame(*group);
            addWaiting(group);
        } else {
            if (findExpression2(scenario->uuId[i]))
                playExpression(scenario->uuId[i]);
        }
    }
}

// c and s scale the ramp length and the acceleration in percent; d scales the hold the
// same way (100 keeps each value as loaded).
void MVMorphProject::playAU2_c_d_s(const std::string& name, int c, int d, int s)
{
    isPlayRandomScn = false;
    auto group = findGroup(name);
    if (group && !group->UnRemove) {
        // NIterationOrig 10 with c 50 gives 5, and never less than 1. A DurationOrig of 0 counts
        // as 1, so d 200 gives a hold of 2. The acceleration is kept at 0 or above.
        group->NIteration = std::max(1, avatar::saturate32(static_cast<std::int64_t>(group->NIterationOrig) * c / 100));
        const int holdOrig = group->DurationOrig == 0 ? 1 : group->DurationOrig;
        group->duration = avatar::saturate32(static_cast<std::int64_t>(holdOrig) * d / 100);
        group->LearnAccseleration = std::max(0, avatar::saturate32(static_cast<std::int64_t>(group->LearnAccselerationOrig) * s / 100));
        addWaiting(group);
    }
    // The flag is left true, so the next playRandomScn call only clears it instead of starting a
    // scenario.
    isPlayRandomScn = true;
}

void MVMorphProject::playRandomScn(int n)
{
    // Calls alternate: one made while the flag is set only clears it, and the next starts a random
    // entry, which sets it again.
    if (!isPlayRandomScn)
        startRandScenario(n);
    else
        isPlayRandomScn = false;
}

void MVMorphProject::startRandScenario(int n)
{
    scenaGroups.clear();
    if (RandomScn) {
        const int count = static_cast<int>(std::min(RandomScn->uuId.size(), RandomScn->grouptype.size()));
        int entry = -1;
        // An n in range picks that entry, and an n out of range picks none. A negative n picks at
        // random: a count of 4 draws from getRandomWith_and(0, 3). Only group entries play;
        // expression entries start nothing.
        if (n >= 0)
            entry = n < count ? n : -1;
        else if (count == 1)
            entry = 0;
        else if (count > 1)
            entry = getRandomWith_and(0, count - 1);
        if (entry >= 0 && RandomScn->grouptype[entry] == 0) {
            if (auto group = findGroup2(RandomScn->uuId[entry])) {
                scenaGroups.push_back(group);
                if (group->Role == 3)
                    setGazeAUFrame(*group);
                addWaiting(group);
            }
        }
    }
    // The flag is set even when nothing started, which lets addToProcess go on wandering the gaze.
    isPlayRandomScn = true;
}

void MVMorphProject::startWaitingGroups()
{
    // While waitGroupsBlock is set, the queue is kept rather than dropped and starts on a later
    // tick.
    if (waitGroups.empty() || waitGroupsBlock)
        return;
    for (std::size_t i = 0; i < waitGroups.size(); ++i) {
        int delay = waitGroups[i]->Delay;
        if (fromScenario)
            delay = (SelScenario && i < SelScenario->delay.size()) ? SelScenario->delay[i] : 0;
        initNewGH_and(waitGroups[i], delay);
    }
    // Clearing fromScenario here makes the next batch use each group's own Delay again.
    waitGroups.clear();
    fromScenario = false;
}

// ---- Eyes ----

void MVMorphProject::eyesLookAt_with_and(const std::string& name, int index, int amount)
{
    static constexpr const char* names[]
        = { "center", "left", "right", "up", "down", "top_left_corner", "top_right_corner", "bottom_left_corner", "bottom_right_corner" };
    // An unknown name, the empty one included, falls back to index. An index outside 0 to 8 leaves
    // both offsets as they were, and the single-direction rows change one axis only.
    int row = -1;
    for (int i = 0; i < 9; ++i) {
        if (name == names[i])
            row = i;
    }
    if (row < 0)
        row = index;
    switch (row) {
    case 0:
        eyes_Xoff = eyes_Yoff = 0;
        break;
    case 1:
        eyes_Xoff = -amount;
        break;
    case 2:
        eyes_Xoff = amount;
        break;
    case 3:
        eyes_Yoff = -amount;
        break;
    case 4:
        eyes_Yoff = amount;
        break;
    case 5:
        eyes_Xoff = amount;
        eyes_Yoff = -amount;
        break;
    case 6:
        eyes_Xoff = -amount;
        eyes_Yoff = -amount;
        break;
    case 7:
        eyes_Xoff = amount;
        eyes_Yoff = amount;
        break;
    case 8:
        eyes_Xoff = -amount;
        eyes_Yoff = amount;
        break;
    default:
        break;
    }
}

void MVMorphProject::recenter(bool flag)
{
    // useDefaultPos also zeroes the offsets that eyeOffsetToward and setGazeAUFrame compute.
    recentre = useDefaultPos = flag;
    if (flag)
        eyesLookAt_with_and("center", 0, 0);
}

Point MVMorphProject::eyeRestCentre(int which) const
{
    // A missing controlled group, or one without frames, gives a default Point.
    if (which < 0 || which >= static_cast<int>(groupControlled.size()) || !groupControlled[which] || groupControlled[which]->frames.empty())
        return {};
    const auto& frame = *groupControlled[which]->frames.front();
    return Point { static_cast<double>(frame.Xc), static_cast<double>(frame.Yc) };
}

Point MVMorphProject::eyesCentre() const
{
    Point left = eyeRestCentre(0), right = eyeRestCentre(1);
    // The midpoint is truncated: rest x values of 100 and 131 give 115.
    return Point { std::trunc((left.x + right.x) / 2), std::trunc((left.y + right.y) / 2) };
}

// ---- Speaking state and switches ----

void MVMorphProject::setSpeaking(bool flag)
{
    speaking = flag;
    // The tick rate is 10 per second while speaking and 6 otherwise; ending speech also stops
    // viseme play.
    FPS_REFRESH = flag ? 10.0 : 6.0;
    if (!flag)
        playViseme = false;
    if (m_thread)
        m_thread->setFramesPerSecond(FPS_REFRESH);
}

void MVMorphProject::setPaused(bool flag)
{
    // The play and pause icons are not part of this avatar's view tree; only the state is kept.
    paused = flag;
}

void MVMorphProject::blinkingSpeed(int speed)
{
    switch (speed) {
    case 0:
        blinkingFreqMin = 500;
        blinkingFreqMax = 2500;
        break;
    case 1:
        blinkingFreqMin = 2000;
        blinkingFreqMax = 4500;
        break;
    case 2:
        blinkingFreqMin = 200;
        blinkingFreqMax = 300;
        break;
    default:
        break;
    }
}

void MVMorphProject::setMouseXY_and(int x, int y)
{
    mouseX = x;
    mouseY = y;
}

void MVMorphProject::switchFollowingCursor()
{
    needFollowingCursorScenario = !needFollowingCursorScenario;
    // forceChangeDir makes the next gaze step pick a new direction at once.
    forceChangeDir = true;
}

void MVMorphProject::setHeadTilt_intensity_speed_duration(const std::string& direction, int intensity, double speed, int duration)
{
    // A tilt in progress ignores new requests; left gives tiltDir 1, right gives -1, and any other
    // direction gives 0.
    if (playTilt)
        return;
    tiltDir = direction == "left" ? 1 : direction == "right" ? -1 : 0;
    tiltMax = intensity;
    tiltSpeed = speed / 30;
    tiltDuration = duration;
    tiltTick = 0;
    // The start of a tilt turns the face by a negligible angle about the x axis, which in
    // the plane is no turn at all.
    transformAvatar(AffineTransform::identity());
    playTilt = true;
}

// ---- The per-tick behaviour ----

void MVMorphProject::tiltHead(double angle)
{
    swayTarget = angle;
    // The sway restarts from 0 only when the last target was reached; otherwise it turns on from
    // its current angle.
    if (swayReached)
        swayAngle = 0;
    swayReached = false;
}

void MVMorphProject::timerHeadUpdate()
{
    auto showSway = [this] {
        // The view gets a rotation of sin(swayAngle)·π/180, which keeps it within ±π/180.
        if (avatarView)
            avatarView->setTransform(AffineTransform::makeRotation(std::sin(swayAngle) * std::numbers::pi / 180));
    };
    // The value 555 asks the head back upright: the angle moves 0.2 per tick toward 0 until its
    // whole part is at most 1, and then the target clears.
    if (swayTarget == 555) {
        swayAngle += swayAngle > 0 ? -0.2 : 0.2;
        showSway();
        if (static_cast<int>(std::fabs(swayAngle)) <= 1)
            swayTarget = 0;
    } else if (swayTarget != 0 && !swayReached) {
        swayAngle += swayTarget > 0 ? 0.2 : -0.2;
        showSway();
        if (static_cast<int>(std::fabs(swayAngle)) >= static_cast<int>(std::fabs(swayTarget)))
            swayReached = true;
    }
    const std::int32_t now = nowMillis();
    if (speaking && now > TiltT1) {
        // While speaking, each passed deadline sets the next one a random time ahead plus a new
        // small sway target, whose sign depends on whether the new TiltT1 is odd.
        TiltT1 = avatar::add32(now, getRandomWith_and(500, 2001));
        tiltPaused = !tiltPaused;
        int angle = getRandomWith_and(1, 3);
        tiltHead(TiltT1 % 2 != 0 ? -angle : angle);
    }
    if ((speaking || userIsTalking) && now > nodT1) {
        nodT1 = avatar::add32(now, getRandomWith_and(6000, 12001));
        // A nod plays turn_down2 with a random ramp scale, the hold cut to 1% of the loaded one
        // (150 becomes 1) and half the acceleration.
        playAU2_c_d_s("turn_down2", speaking ? getRandomWith_and(20, 30) : getRandomWith_and(30, 40), 1, 50);
    }
}

void MVMorphProject::addToProcess()
{
    timerHeadUpdate();

    const std::int32_t now = nowMillis();
    // Blinking: once dtBlink plus one second has passed, a new interval is drawn around 60000 /
    // blinkingFreq. A blinkingFreq of 20 gives a period of 3000 and a dtBlink of 3000 plus a
    // random value between -2250 and 2250.
    if (static_cast<std::int64_t>(now) > static_cast<std::int64_t>(t1Blink) + dtBlink + 1000) {
        const int period = 60000 / std::max(blinkingFreq, 1);
        dtBlink = period + getRandomWith_and(-(3 * period / 4), 3 * period / 4);
        t1Blink = now;
        // An idle avatar with nobody talking also looks in a random direction: the empty name
        // makes eyesLookAt_with_and use the random index.
        if (!speaking && !needFollowingCursorScenario && !userIsTalking)
            eyesLookAt_with_and("", getRandomWith_and(0, 3), getRandomWith_and(0, 3));
    }

    serveQueue();

    // FollowingCursorScenarioSteps counts down the ticks of the current gaze scenario; a new one
    // starts only when it reaches 0.
    if (FollowingCursorScenarioSteps > 0)
        --FollowingCursorScenarioSteps;
    if (needFollowingCursorScenario) {
        if (FollowingCursorScenarioSteps <= 0) {
            rndPoint_x = rndPointEye_x = mouseX;
            rndPoint_y = rndPointEye_y = mouseY;
            startFollowingCursorScenario_and_and_and(mouseX, mouseY);
        }
    } else if (isPlayRandomScn && (FollowingCursorScenarioSteps <= 0 || forceChangeDir)) {
        gazeWander();
    }

    // Waiting groups start last, so the groups queued during this tick also start in it.
    startWaitingGroups();
}

void MVMorphProject::gazeWander()
{
    --ticksChangeDir;
    // A direction lasts 10 ticks, with rndPoint moving by the step each tick. A new direction aims
    // at randomGazeX plus jitter, and a step of size 11 or more while speaking (21 when idle) is
    // cut to a fifth, so 100 becomes 20. The head does not move in y.
    if (ticksChangeDir >= 1 && !forceChangeDir) {
        rndPoint_x = avatar::add32(rndPoint_x, stepXPlayRandomScn);
        rndPoint_y = avatar::add32(rndPoint_y, stepYPlayRandomScn);
    } else {
        forceChangeDir = false;
        ticksChangeDir = 10;
        const int rx = getRandomWith_and(-randomGazeD, randomGazeD);
        const int ry = getRandomWith_and(-randomGazeD, randomGazeD);
        stepXPlayRandomScn = randomGazeX + rx - rndPoint_x;
        if (std::abs(stepXPlayRandomScn) >= (speaking ? 11 : 21))
            stepXPlayRandomScn /= 5;
        stepYPlayRandomScn = 0;
        stepXPlayRandomScnEye = randomGazeEyeX + rx - rndPointEye_x;
        stepYPlayRandomScnEye = randomGazeEyeY + ry - rndPointEye_y;
    }
    rndPointEye_x = rndPoint_x;
    rndPointEye_y = rndPoint_y;
    startFollowingCursorScenario_and_and_and(rndPoint_x, rndPoint_y);
}

void MVMorphProject::startFollowingCursorScenario_and_and_and(int x, int y)
{
    // A scenario still running keeps its groups; the call does nothing until the count reaches 0.
    if (FollowingCursorScenarioSteps > 0)
        return;
    SelScenario = scenarioFollowingCursor;
    scenaGroups.clear();
    // With no scenario, fewer than six state groups or a null first one, nothing is queued,
    // although SelScenario and scenaGroups have already been reset.
    if (!scenarioFollowingCursor || stateGroups.size() < 6 || !stateGroups[0])
        return;

    const Point C = eyesCentre();
    GazeAim aim { x, y, 0, 0, static_cast<int>(C.x), static_cast<int>(C.y) };
    // An x from 141 to 179 counts as straight ahead: dx and dy stay 0 and the random gaze aims
    // reset to (xce, yce).
    if (x >= 141 && x <= 179) {
        randomGazeX = randomGazeEyeX = xce;
        randomGazeY = randomGazeEyeY = yce;
    } else {
        aim.dx = x - aim.cx;
        aim.dy = y - aim.cy;
    }

    int steps = 1;
    int iterations = 1;
    const auto entries = followingCursorGroups(steps, iterations);
    // Once a turn away from the aim settles its pair, the pair's other turn group is skipped.
    bool settled[2] = { false, false }; // the up/down pair and the right/left pair
    for (const auto& group : entries) {
        const std::string& name = group->name;
        const int which = name == "followingCursorEyeLeft" ? 0 : name == "followingCursorEyeRight" ? 1 : -1;
        if (which >= 0) {
            aimEye(*group, which, aim);
            scenaGroups.push_back(group);
            continue;
        }
        const int turn = headTurnOf(name);
        if (turn < 0) {
            // Scenario groups that are neither eye nor head-turn groups queue unchanged.
            scenaGroups.push_back(group);
            continue;
        }
        bool& settledPair = settled[turn >= 4 ? 1 : 0];
        // The head-turn state group queues in place of the scenario's own turn group.
        if (!settledPair && stateGroups[turn] && aimHeadTurn(turn, aim, iterations, settledPair))
            scenaGroups.push_back(stateGroups[turn]);
    }

    // The next gaze scenario waits for the longest group's scaled length.
    FollowingCursorScenarioSteps = steps;
    for (const auto& group : scenaGroups) {
        if (group->Role == 3)
            setGazeAUFrame(*group);
        addWaiting(group);
    }
}

// The groups of the following-cursor scenario, the frame groups rewound; `steps` and
// `iterations` become the longest group's length, scaled by its speed and as loaded.
std::vector<std::shared_ptr<MVGroup>> MVMorphProject::followingCursorGroups(int& steps, int& iterations)
{
    std::vector<std::shared_ptr<MVGroup>> entries;
    for (int uuId : scenarioFollowingCursor->uuId) {
        auto group = findGroup2(uuId);
        if (!group)
            continue;
        // scaled counts ticks with speedAnim, and unscaled counts the steps as loaded. Only a
        // strictly longer group replaces the earlier choice, so steps and iterations stay at 1
        // when no group is longer.
        int scaled, unscaled;
        if (group->Role == 1 || group->Role == 3) {
            group->ResetFrames();
            unscaled = group->getFrameLength();
            scaled = avatar::mul32(unscaled, group->speedAnim);
        } else {
            scaled = group->getNIteration(1);
            unscaled = group->getNIteration(0);
        }
        if (scaled > steps) {
            steps = scaled;
            iterations = unscaled;
        }
        entries.push_back(std::move(group));
    }
    return entries;
}

// The state group a head-turn group of the scenario drives (2 up, 3 down, 4 right,
// 5 left), or -1 for any other group.
int MVMorphProject::headTurnOf(const std::string& name)
{
    if (name == "followingCursorTurnUp")
        return 2;
    if (name == "followingCursorTurnDown")
        return 3;
    if (name == "followingCursorTurnRight")
        return 4;
    if (name == "followingCursorTurnLeft")
        return 5;
    return -1;
}

// How far an eye looks toward the aim, at most 3 either way; nothing while the eyes keep
// their default place.
std::pair<int, int> MVMorphProject::eyeOffsetToward(int which, const GazeAim& aim) const
{
    if (useDefaultPos)
        return { 0, 0 };
    const Point leftEye = eyeRestCentre(0), rightEye = eyeRestCentre(1);
    int D = std::abs(aim.dx) + std::abs(aim.dy);
    const int S = static_cast<int>(rightEye.x - leftEye.x);
    // k grows with the eye spacing S up to 15: S 80 gives 7, and S 101 or more gives 15.
    const int k = S >= 101 ? 15 : S * 15 / 160;
    int kx = k, ky = k / 2;
    if (randomGazeTurn) {
        kx = k / 2;
        ky = k / 4;
    }
    if (needFollowingCursorScenario)
        kx = ky = k;
    int tx = aim.dx, ty = aim.dy;
    // When following the cursor close to the face (D below S), the aim blends the direction from
    // the centre with the direction from this eye by nearness, and y takes half the gap to this
    // eye.
    if (needFollowingCursorScenario && D < S && S != 0) {
        const Point eye = which == 0 ? leftEye : rightEye;
        tx = avatar::saturate32(
            (static_cast<std::int64_t>(D) * aim.dx + static_cast<std::int64_t>(S - D) * (aim.x - static_cast<int>(eye.x))) / S);
        ty = (aim.y - static_cast<int>(eye.y)) / 2;
        D = std::abs(tx) + std::abs(ty);
    }
    if (D == 0)
        return { 0, 0 };
    kx = std::max(kx, 2);
    // dx 30 and dy 10 with k 15 give D 40, ox 15*30/40 = 11, which is cut to 3, and oy 7*10/40 =
    // 1.
    int ox = avatar::saturate32(static_cast<std::int64_t>(kx) * tx / D);
    int oy = avatar::saturate32(static_cast<std::int64_t>(ky) * ty / D);
    if (ox >= 4)
        ox = 3;
    if (oy >= 4)
        oy = 3;
    return { ox, oy };
}

void MVMorphProject::aimEye(MVGroup& group, int which, const GazeAim& aim)
{
    // Cleared so the holder ends when its play ends.
    group.UnRemove = false;
    const auto [ox, oy] = eyeOffsetToward(which, aim);
    if (needFollowingCursorScenario) {
        eyes_Xoff = ox;
        eyes_Yoff = oy;
    }
    // A straight path from where the eye is to its rest place plus the offset.
    auto& state = stateGroups[which];
    const auto& rest = groupControlled[which]->frames.front();
    if (!state->frames.empty() && !group.frames.empty()) {
        const int startX = state->frames.front()->X, startY = state->frames.front()->Y;
        const int endX = avatar::add32(rest->X, ox), endY = avatar::add32(rest->Y, oy);
        // The path is spread evenly over the frames: start 10, end 16 and four frames give 10, 12,
        // 14, 16.
        const int n = static_cast<int>(group.frames.size()) - 1;
        for (int i = 0; i <= n; ++i) {
            auto& frame = *group.frames[i];
            frame.X = n == 0 ? endX : avatar::saturate32(startX + static_cast<std::int64_t>(endX - startX) * i / n);
            frame.Y = n == 0 ? endY : avatar::saturate32(startY + static_cast<std::int64_t>(endY - startY) * i / n);
        }
        // The state frame keeps the new place, so the next path starts from it.
        state->frames.front()->X = endX;
        state->frames.front()->Y = endY;
    }
    group.duration = 0;
}

// Sets the head-turn state group `turn` to learn toward the aim over `iterations` steps.
// A turn away from the aim settles its pair at rest (once it has somewhere to come back
// from); false when the group has nothing to do.
bool MVMorphProject::aimHeadTurn(int turn, const GazeAim& aim, int iterations, bool& settledPair)
{
    int v;
    switch (turn) {
    case 2:
        // Integer division: dy 60 with cy 120 gives -1 for up and 1 for down; dx 40 with cx 100
        // gives -2 for right and 2 for left.
        v = aim.cy ? -2 * aim.dy / aim.cy : 0;
        break;
    case 3:
        v = aim.cy ? 2 * aim.dy / aim.cy : 0;
        break;
    case 4:
        v = aim.cx ? -5 * aim.dx / aim.cx : 0;
        break;
    default:
        v = aim.cx ? 5 * aim.dx / aim.cx : 0;
        break;
    }
    MVGroup& state = *stateGroups[turn];
    // cur is the strength the state group has reached, in whole units of kLearnOne.
    const int cur = state.startLearn / avatar::kLearnOne;
    // A turn away with less than one unit reached does nothing; with more, it heads back to 0 and
    // settles its pair.
    if (v < 0) {
        if (state.startLearn < avatar::kLearnOne)
            return false;
        v = 0;
        settledPair = true;
    }
    state.LearnRate = 1;
    // A one-step move has no ramp to spread the change over; it happens in that step.
    state.LearnAccseleration = avatar::saturate32(static_cast<std::int64_t>(v - cur) * 20 / std::max(iterations - 1, 1));
    state.duration = 0;
    state.Delay = 0;
    state.NIteration = iterations;
    state.MoveImg = turn >= 4;
    return true;
}

void MVMorphProject::setGazeAUFrame(MVGroup& group)
{
    if (group.frames.empty() || stateGroups.size() < 2 || !stateGroups[0] || !stateGroups[1])
        return;
    const Point C = eyesCentre();
    const Point leftEye = eyeRestCentre(0), rightEye = eyeRestCentre(1);
    const std::int64_t cx = group.connectX, cy = group.connectY;
    std::int64_t D = std::llabs(cx - static_cast<std::int64_t>(C.x)) + std::llabs(cy - static_cast<std::int64_t>(C.y));
    // The eye is the right one when the first frame's Id is Eye_right, and the left one otherwise.
    const int which = group.frames.front()->Id == "Eye_right" ? 1 : 0;
    const Point eye = which == 1 ? rightEye : leftEye;
    std::int64_t tx = cx - static_cast<std::int64_t>(C.x), ty = cy - static_cast<std::int64_t>(C.y);
    // When D is below leftEye.x - rightEye.x, the direction is measured from that eye instead of
    // from the centre.
    if (D < static_cast<std::int64_t>(leftEye.x - rightEye.x)) {
        tx = cx - static_cast<std::int64_t>(eye.x);
        ty = cy - static_cast<std::int64_t>(eye.y);
    }
    int ox = 0, oy = 0;
    if (D >= 1 && !useDefaultPos) {
        // tx 30, ty -10 and D 40 give ox 2 and oy 0.
        ox = avatar::saturate32(3 * tx / D);
        oy = avatar::saturate32(3 * ty / D);
    }
    const auto& rest = *groupControlled[which]->frames.front();
    const auto& state = *stateGroups[which]->frames.front();
    const std::int64_t offX = static_cast<std::int64_t>(ox) + rest.X - group.frames.front()->X;
    const std::int64_t offY = static_cast<std::int64_t>(oy) + rest.Y - group.frames.front()->Y;
    const int n = static_cast<int>(group.frames.size());
    const int h = n / 2;
    // Frames i and n-1-i share a place, so the path goes out and comes back. With n 5, h is 2:
    // frames 0 and 4 sit at the state place, 1 and 3 halfway, and frame 2 at the full offset.
    // Paired frames get delay NIteration and the middle one gets duration.
    for (int i = 0; i < h; ++i) {
        for (int index : { i, n - 1 - i }) {
            auto& frame = *group.frames[index];
            frame.X = avatar::saturate32(state.X + offX * i / h);
            frame.Y = avatar::saturate32(state.Y + offY * i / h);
            frame.Delay = group.NIteration;
        }
    }
    auto& middle = *group.frames[h];
    middle.X = avatar::saturate32(state.X + offX);
    middle.Y = avatar::saturate32(state.Y + offY);
    middle.Delay = group.duration;
    // frameList is rebuilt from the new delays.
    group.ResetFrames();
}
