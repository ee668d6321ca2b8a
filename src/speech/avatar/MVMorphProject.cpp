// The avatar's construction, its animation thread, and its place on the main screen:
// the view tree over a background, the close button and activity indicator, sliding in
// and out, dragging, and the delegate callbacks.

#include "speech/avatar/MVMorphProject.h"

#include "speech/avatar/AnimationThread.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ToolTip.h"
#include "platform/ui/View.h"

#include <cmath>

using namespace platform;

namespace {

// A 306-point square root view drawn at scale 0.6, so it spans about 183.6 points on screen.
constexpr double kRootSide = 306;
constexpr double kRootScale = 0.6;

// A frame at (x, y) with the image's size; a null image gives an empty Size.
Rect imageFrame(const std::shared_ptr<const Image>& image, double x, double y)
{
    Size size = image ? image->size() : Size {};
    return Rect(x, y, size.width, size.height);
}

// Moves only the origin and keeps the size. The slides in showAvatar, hideAvatar and moveAvatar_y
// all go through it.
void moveOrigin(View& view, Point origin)
{
    Rect frame = view.frame();
    frame.origin = origin;
    view.setFrame(frame);
}

}

// True only when the holder has a view and that view holds an image. A holder for an unreadable
// picture has a view without one.
bool MVImageHolder::hasImage() const
{
    return imageView && imageView->image();
}

MVMorphProject::MVMorphProject()
{
    // Builds 701 entries of floor(1024 * e^(-i/100)): i = 0 gives 1024, i = 100 gives 376, and i =
    // 700 gives 0.
    for (int i = 0; i <= 700; ++i)
        falloffTable[i] = static_cast<int>(std::floor(1024.0 * std::exp(-i / 100.0)));
    rgbOut.assign(kOutPixels, 0);
    // With every viseme at -1, PlayVisemes_with ignores all requests until a model loads. Zeroed
    // queue slots count as free for addToQueue_del and as empty for serveQueue.
    visemeIndex.fill(-1);
    for (auto& row : queue)
        row.fill(0);
}

MVMorphProject::~MVMorphProject()
{
    // Stops the frame timer and the thread, then detaches the root view from whatever parent
    // addSubviewTo_x_y gave it.
    timerStop();
    if (avatarMainView)
        avatarMainView->removeFromSuperview();
}

std::shared_ptr<MVMorphProject> MVMorphProject::initWithModel_and(std::string modelName, std::shared_ptr<void>)
{
    // For model "X" the path is the bundle path followed by "/rscX.bin". The second argument is
    // ignored.
    std::string path = Bundle::main().bundlePath() + "/" + format("rsc%@.bin", modelName);
    return initWithModelAtPath(std::move(modelName), std::move(path));
}

std::shared_ptr<MVMorphProject> MVMorphProject::initWithModelAtPath(std::string modelName, std::string path)
{
    // Created through make_shared so that weak_from_this, used by the timers and the close button,
    // refers to this owner.
    auto project = std::make_shared<MVMorphProject>();
    project->m_modelName = std::move(modelName);
    project->m_path = std::move(path);
    auto loaded = project->loadModel();
    // prepareParams runs only after a full load. A failed load skips it and leaves the reason in
    // m_loadError.
    if (!loaded) {
        // The avatar stays without a face: every operation still works and draws nothing.
        project->m_loadError = loaded.error().localizedDescription();
        log(format("Avatar model %@ not loaded: %@", project->m_modelName, project->m_loadError));
        return project;
    }
    project->prepareParams();
    return project;
}

// ---- The animation thread ----

void MVMorphProject::timerStart()
{
    log("Timer Start");
    // A running thread is kept. Otherwise any stopped one is dropped and a new one is made at
    // FPS_REFRESH.
    if (m_thread && m_thread->isRunning())
        return;
    m_thread.reset();
    std::weak_ptr<MVMorphProject> weak = weak_from_this();
    // The thread reaches timerUpdate through a weak reference, so it never keeps the project alive
    // and does nothing once the project is gone.
    m_thread = std::make_shared<avatar::AnimationThread>(
        [weak] {
            if (auto self = weak.lock())
                self->timerUpdate();
        },
        FPS_REFRESH);
}

void MVMorphProject::timerStop()
{
    if (m_frameTimer)
        m_frameTimer->stop();
    // The Timer object is kept for reuse, but the thread is destroyed, so the next timerStart
    // builds a new one.
    if (!m_thread)
        return;
    m_thread->stop();
    m_thread.reset();
}

void MVMorphProject::FPStimerFast()
{
    // 0.125 s is 8 updates a second; the slow rate of 0.5 s is 2. Both call timerUpdate on the
    // main run loop, alongside the thread if it runs.
    startFrameTimer(0.125);
}

void MVMorphProject::FPStimerSlow()
{
    startFrameTimer(0.5);
}

void MVMorphProject::startFrameTimer(double interval)
{
    if (!m_frameTimer)
        m_frameTimer = std::make_unique<Timer>();
    std::weak_ptr<MVMorphProject> weak = weak_from_this();
    m_frameTimer->start(
        interval, RunLoop::Repeats::Yes,
        [weak] {
            if (auto self = weak.lock())
                self->timerUpdate();
        },
        RunLoop::main());
}

bool MVMorphProject::isTimerRunning() const
{
    return m_thread && m_thread->isRunning();
}

// ---- Views ----

bool MVMorphProject::isPad()
{
    return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad;
}

// The y argument is unused. The tree is rebuilt from scratch: background at z -2, neck at z -1,
// the face view with its layers, the indicator, the close button at z 5, and the front background
// last. The root starts at y -500, off screen, until showAvatar slides it in.
void MVMorphProject::addSubviewTo_x_y(const std::shared_ptr<View>& parent, int x, int)
{
    const bool pad = isPad();
    mview = parent;
    if (!avatarMainView)
        avatarMainView = View::create();
    // The transform is reset before bounds and centre are set so they apply unscaled; the 0.6
    // scale goes on afterwards. The centre x is 380 on a pad and 160 elsewhere.
    avatarMainView->setTransform(AffineTransform::identity());
    avatarMainView->setBounds(Rect(0, 0, kRootSide, kRootSide));
    avatarMainView->setCenter(Point { pad ? 380.0 : 160.0, 210.0 });
    avatarMainView->setTransform(AffineTransform::makeScale(kRootScale, kRootScale));
    moveOrigin(*avatarMainView, Point { avatarMainView->frame().origin.x, -500 });
    avatarMainView->setUserInteractionEnabled(true);
    avatarMainView->setMultipleTouchEnabled(true);
    // Iterates over a copy, since each removal changes the subview list.
    for (const auto& subview : std::vector<std::shared_ptr<View>>(avatarMainView->subviews()))
        subview->removeFromSuperview();

    auto background = Image::named("avatarbkg.png");
    // On a pad the background's x is the caller's x minus 366; elsewhere it is 0.
    backgroundView = std::make_shared<ImageView>(imageFrame(background, pad ? x - 366 : 0, -4));
    backgroundView->setImage(background);
    backgroundView->setAlpha(0.85);
    backgroundView->layer().setZPosition(-2);
    backgroundView->setUserInteractionEnabled(true);
    backgroundView->setMultipleTouchEnabled(true);
    avatarMainView->addSubview(backgroundView);

    if (!neckView)
        neckView = std::make_shared<ImageView>();
    neckView->layer().setZPosition(-1);
    // The first holder's picture becomes the neck, drawn at the root's origin.
    if (!images.empty() && images[0]->imageView) {
        auto neckImage = images[0]->imageView->image();
        neckView->setImage(neckImage);
        neckView->setFrame(imageFrame(neckImage, 0, 0));
    }
    avatarMainView->addSubview(neckView);

    if (!avatarView)
        avatarView = std::make_shared<ImageView>();
    avatarView->setBounds(Rect(69, 30, 194, 243));
    avatarView->setCenter(Point { 164, 153 });
    avatarView->setUserInteractionEnabled(true);
    // Holders 1, 2, 4 and 3 are added in that order, so 3 draws over 4. Missing positions and
    // holders without a view are skipped. Each picture sits one point left of and one point below
    // its recorded position.
    for (std::size_t i : { 1, 2, 4, 3 }) {
        if (i >= images.size() || !images[i]->imageView)
            continue;
        auto& holder = *images[i];
        holder.imageView->setFrame(imageFrame(holder.imageView->image(), holder.X - 1, holder.Y + 1));
        avatarView->addSubview(holder.imageView);
    }
    if (!rgbOutImageView)
        rgbOutImageView = std::make_shared<ImageView>();
    // The output view sits at the face view's origin with its image's size; a view with no image
    // gets an empty size.
    rgbOutImageView->setFrame(imageFrame(rgbOutImageView->image(), 0, 0));
    rgbOutImageView->setUserInteractionEnabled(true);
    avatarView->addSubview(rgbOutImageView);
    avatarMainView->addSubview(avatarView);

    avatarNetActivity = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray, Rect(27, 75, 36, 36));
    avatarNetActivity->setHidesWhenStopped(true);
    avatarMainView->addSubview(avatarNetActivity);

    closeButton = std::make_shared<Button>(Rect(18, 25, 50, 60), ButtonType::Custom);
    closeButton->setImage(Image::named("icon_closeAvatar.png"), ControlStateNormal);
    setToolTip(*closeButton, "Hide the talking face");
    closeButton->layer().setZPosition(5);
    closeButton->setMultipleTouchEnabled(false);
    // The target captures a weak reference, so the button never keeps the project alive.
    std::weak_ptr<MVMorphProject> weak = weak_from_this();
    closeButton->addTarget(
        weak, "didPressHideAvatarButton",
        [weak](Control&) {
            if (auto self = weak.lock())
                self->didPressHideAvatarButton();
        },
        ControlEventTouchDown);
    avatarMainView->addSubview(closeButton);

    auto front = Image::named("avatarbkgF.png");
    backgroundViewF = std::make_shared<ImageView>(imageFrame(front, pad ? x - 370 : 0, -4));
    backgroundViewF->setImage(front);
    backgroundViewF->setUserInteractionEnabled(true);
    backgroundViewF->setMultipleTouchEnabled(true);
    avatarMainView->addSubview(backgroundViewF);

    if (parent)
        parent->addSubview(avatarMainView);
    log("add Avatar subview");
}

void MVMorphProject::showAvatar()
{
    // The thread starts only when the avatar was hidden, since hideAvatar stops it.
    if (avatarHidden)
        timerStart();
    stopExpressions();
    if (avatarMainView) {
        // A pad keeps the current x and moves to y 95; other devices go to (75, 50).
        Point origin = isPad() ? Point { avatarMainView->frame().origin.x, 95 } : Point { 75, 50 };
        auto root = avatarMainView;
        Animation::animate(0.5, [root, origin] { moveOrigin(*root, origin); });
    }
    avatarHidden = false;
}

void MVMorphProject::hideAvatar(bool animated)
{
    if (avatarMainView) {
        // Slides to y -300 and keeps x. The thread stops whether or not the slide is animated.
        Point origin { avatarMainView->frame().origin.x, -300 };
        auto root = avatarMainView;
        if (animated)
            Animation::animate(0.4, [root, origin] { moveOrigin(*root, origin); });
        else
            moveOrigin(*root, origin);
    }
    timerStop();
    avatarHidden = true;
}

void MVMorphProject::moveAvatar_y(int x, int y)
{
    if (!avatarMainView)
        return;
    auto root = avatarMainView;
    Point origin { static_cast<double>(x), static_cast<double>(y) };
    Animation::animate(0.3, [root, origin] { moveOrigin(*root, origin); });
}

void MVMorphProject::dragAvatar(Point point)
{
    // A drag counts only inside the root's frame. The centre then jumps to the touch, and
    // avatarDragging is set but not cleared here.
    if (!avatarMainView || !avatarMainView->frame().contains(point))
        return;
    avatarDragging = true;
    avatarMainView->setCenter(point);
}

bool MVMorphProject::isAvatarDragging(Point point) const
{
    // A hidden avatar never reports a drag.
    if (avatarHidden || !avatarMainView)
        return false;
    return avatarMainView->frame().contains(point);
}

namespace {

void sendToDelegate(const std::weak_ptr<MVMorphProjectDelegate>& weak, MVMorphProjectDelegate::Message message)
{
    // Sends only when the delegate is still alive and reports that it implements the message.
    auto delegate = weak.lock();
    if (!delegate || !delegate->avatarDelegateImplements(message))
        return;
    switch (message) {
    case MVMorphProjectDelegate::Message::replayTTS:
        delegate->replayTTS();
        break;
    case MVMorphProjectDelegate::Message::pauseTTS:
        delegate->pauseTTS();
        break;
    case MVMorphProjectDelegate::Message::playTTS:
        delegate->playTTS();
        break;
    case MVMorphProjectDelegate::Message::hideAvatarAndStopTTS:
        delegate->hideAvatarAndStopTTS();
        break;
    }
}

}

void MVMorphProject::didPressHideAvatarButton()
{
    sendToDelegate(delegate, MVMorphProjectDelegate::Message::hideAvatarAndStopTTS);
}

void MVMorphProject::didPressReplayTTSButton()
{
    sendToDelegate(delegate, MVMorphProjectDelegate::Message::replayTTS);
}

void MVMorphProject::didPressPauseTTSButton()
{
    sendToDelegate(delegate, MVMorphProjectDelegate::Message::pauseTTS);
}

void MVMorphProject::enableAvatarIndicator(bool on)
{
    if (!avatarNetActivity)
        return;
    if (on)
        avatarNetActivity->startAnimating();
    else
        avatarNetActivity->stopAnimating();
}

void MVMorphProject::removeChatView(const std::shared_ptr<View>& view)
{
    // The flag is cleared even when no view is given.
    chatView = false;
    if (view)
        view->removeFromSuperview();
}

void MVMorphProject::deleteAvatarTransform()
{
    // Resets only the layer's transform; the view's own transform, used for the minimized face and
    // the neck swing, is unchanged.
    if (avatarView)
        avatarView->layer().setAffineTransform(AffineTransform::identity());
}
