/*
 * Keeps the avatar's state in plain fields and manages its single main view. The first placement
 * creates the view, and later placements only move it. Hiding shifts the view to y -300, marks it
 * hidden and clears the timer flag. The destructor detaches the view from its parent. The timer,
 * eyes, scenario and step calls only record values.
 */
#include "speech/MVMorphProject.h"

#include "platform/ui/Animation.h"
#include "platform/ui/View.h"

using namespace platform;

// The second argument is ignored, and only the model name is kept.
std::shared_ptr<MVMorphProject> MVMorphProject::initWithModel_and(std::string modelName, std::shared_ptr<void>)
{
    auto project = std::make_shared<MVMorphProject>();
    project->m_modelName = std::move(modelName);
    return project;
}

MVMorphProject::~MVMorphProject()
{
    if (m_mainView)
        m_mainView->removeFromSuperview();
}

void MVMorphProject::timerStart()
{
    m_timerRunning = true;
}

void MVMorphProject::eyesLookAt_with_and(const std::string& direction, double, double)
{
    m_eyesDirection = direction;
}

void MVMorphProject::playRandomScn(int scenario)
{
    m_scenario = scenario;
}

void MVMorphProject::move()
{
    ++m_steps;
}

void MVMorphProject::iteration()
{
}

void MVMorphProject::addSubviewTo_x_y(const std::shared_ptr<View>& parent, int x, int y)
{
    // Reusing the existing view keeps one view per avatar, so a second call moves it and never
    // adds another.
    if (!m_mainView)
        m_mainView = View::create(Rect(x, y, kViewWidth, kViewHeight));
    else
        m_mainView->setFrame(Rect(x, y, kViewWidth, kViewHeight));
    if (parent)
        parent->addSubview(m_mainView);
}

void MVMorphProject::hideAvatar(bool animated)
{
    if (m_mainView) {
        Rect frame = m_mainView->frame();
        frame.origin.y = -300;
        auto view = m_mainView;
        // The duration is zero when not animated, and the block holds its own copy of the view
        // pointer.
        Animation::animate(animated ? 0.4 : 0.0, [view, frame] { view->setFrame(frame); });
        m_mainView->setHidden(true);
    }
    // Hiding also clears the timer flag, so isTimerRunning stays false until timerStart is called.
    m_timerRunning = false;
}

bool MVMorphProject::isAvatarHidden() const
{
    // An avatar that was never placed counts as hidden, and isAvatarDragging relies on this before
    // it touches the view.
    return !m_mainView || m_mainView->isHidden();
}

void MVMorphProject::moveAvatar_y(int x, int y)
{
    if (!m_mainView)
        return;
    Rect frame = m_mainView->frame();
    frame.origin = Point { static_cast<double>(x), static_cast<double>(y) };
    auto view = m_mainView;
    Animation::animate(0.3, [view, frame] { view->setFrame(frame); });
}

bool MVMorphProject::isAvatarDragging(Point pointInMainView) const
{
    if (isAvatarHidden())
        return false;
    // For a view placed at (0, 0), a point such as (50, 50) lies inside the 300 by 300 frame and
    // counts as a drag.
    return m_mainView->frame().contains(pointInMainView);
}

void MVMorphProject::recenter(bool toDefault)
{
    // Calling recenter(false) leaves the eyes as they are.
    if (toDefault)
        m_eyesDirection = "center";
}
