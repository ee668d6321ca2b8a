#pragma once

// MVMorphProject: the talking avatar, built from a model name ("ivro"): its views, its
// idle and speaking animations and the thread that advances them.
//
// NOTE: this is the avatar's outward behaviour only (where its view is, whether it is
// hidden, whether its animation runs); the morph engine, the model file and the
// animation thread land with the speech subsystem behind these same operations.

#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>

namespace platform {
class View;
}

class MVMorphProject;

// Told of taps on the avatar's buttons; its messages land with the speech subsystem.
class MVMorphProjectDelegate {
public:
    virtual ~MVMorphProjectDelegate() = default;
};

class MVMorphProject : public std::enable_shared_from_this<MVMorphProject> {
public:
    static constexpr double kViewWidth = 300;
    static constexpr double kViewHeight = 300;

    static std::shared_ptr<MVMorphProject> initWithModel_and(std::string modelName, std::shared_ptr<void> second);
    ~MVMorphProject();

    void setDelegate(std::weak_ptr<MVMorphProjectDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<MVMorphProjectDelegate> delegate() const { return m_delegate.lock(); }
    const std::string& modelName() const { return m_modelName; }

    void timerStart();
    bool isTimerRunning() const { return m_timerRunning; }
    void eyesLookAt_with_and(const std::string& direction, double x, double y);
    const std::string& eyesDirection() const { return m_eyesDirection; }
    void playRandomScn(int scenario);
    void move();
    void iteration();
    int steps() const { return m_steps; }

    void addSubviewTo_x_y(const std::shared_ptr<platform::View>& parent, int x, int y);
    void hideAvatar(bool animated);
    bool isAvatarHidden() const;
    void moveAvatar_y(int x, int y);
    bool isAvatarDragging(platform::Point pointInMainView) const;
    void recenter(bool toDefault);
    const std::shared_ptr<platform::View>& mainView() const { return m_mainView; }

private:
    std::string m_modelName;
    std::weak_ptr<MVMorphProjectDelegate> m_delegate;
    bool m_timerRunning { false };
    std::string m_eyesDirection { "center" };
    int m_scenario { 0 };
    int m_steps { 0 };
    std::shared_ptr<platform::View> m_mainView;
};
