#pragma once

// MVMorphProject: the talking avatar. One model file gives the face and its layers, the
// animation groups, scenarios and expressions; the engine deforms the face in software
// (running point groups pull anchors toward targets over a grid, and blocks of the rest
// face are copied to their displaced places), moves the eye and teeth layers as views,
// and shows the result in the avatar's view tree on the main screen.
//
// A background thread paces the frames: it only hands each frame to the main thread,
// where all engine state lives. The implementation is split by concern:
//   MVMorphProject.cpp            construction, the animation thread, views and buttons
//   MVMorphProject+Model.cpp      reading the model file
//   MVMorphProject+Engine.cpp     preparation, the frame step, deformation and drawing
//   MVMorphProject+Behaviour.cpp  play commands, idle gaze, eyes, blinks, head motion
//   MVMorphProject+Visemes.cpp    mouth shapes and the start-request ring
//   MVMorphProject+ViewMotion.cpp the views' own motion: minimizing, layer transforms,
//                                 the background drift and the neck's swing

#include "speech/avatar/MVExpression.h"
#include "speech/avatar/MVGroup.h"
#include "speech/avatar/MVGroupHolder.h"
#include "speech/avatar/MVImageHolder.h"
#include "speech/avatar/MVScenario.h"

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"
#include "utilities/MachTimer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class ActivityIndicator;
class Button;
class Image;
class ImageView;
class Timer;
class View;
}

namespace avatar {
class AnimationThread;
struct ModelGroupRecord;
struct ModelProjectRecord;
}

// The receiver of the avatar's button callbacks. Every message is optional: a delegate
// says which it implements, and only those are sent.
class MVMorphProjectDelegate {
public:
    enum class Message { replayTTS, pauseTTS, playTTS, hideAvatarAndStopTTS };

    virtual ~MVMorphProjectDelegate() = default;
    virtual bool avatarDelegateImplements(Message) const { return false; }
    virtual void replayTTS() { }
    virtual void pauseTTS() { }
    virtual void playTTS() { }
    virtual void hideAvatarAndStopTTS() { }
};

class MVMorphProject : public std::enable_shared_from_this<MVMorphProject> {
public:
    // Output buffer and grid sizes.
    static constexpr int kOutWidth = 320;
    static constexpr int kOutHeight = 257;
    static constexpr int kOutPixels = kOutWidth * kOutHeight;
    static constexpr int kMaxGridX = 320;
    static constexpr int kMaxGridY = 257;
    static constexpr int kVisemeCount = 23;
    static constexpr int kQueueRows = 20;
    static constexpr int kQueueSlots = 3;
    static constexpr int kPointHolders = 40;
    static constexpr int kFrameHolders = 20;
    static constexpr int kRotateHolders = 20;
    static constexpr int kFaceHeightForBounds = 480;
    static constexpr std::size_t kMaxWaitingGroups = 100;

    // The avatar of a model of the application bundle ("ivro").
    static std::shared_ptr<MVMorphProject> initWithModel_and(std::string modelName, std::shared_ptr<void> second);
    // The same from a model file elsewhere.
    static std::shared_ptr<MVMorphProject> initWithModelAtPath(std::string modelName, std::string path);
    MVMorphProject();
    ~MVMorphProject();
    MVMorphProject(const MVMorphProject&) = delete;
    MVMorphProject& operator=(const MVMorphProject&) = delete;

    // ---- Model (+Model.cpp) ----
    platform::Result<void> loadModel();
    platform::Result<platform::Data> readFileAt(std::uint32_t offset) const;
    // `whenDrawn`: the picture is decoded when first drawn rather than now.
    std::shared_ptr<platform::Image> readImageAt(std::uint32_t offset, bool whenDrawn = false) const;
    std::shared_ptr<platform::Image> loadImage(const std::string& name, bool whenDrawn = false) const;
    std::string resourcePathName() const { return m_path; }
    static std::shared_ptr<MVGroup> cloneGroup(const MVGroup& group);
    // Whether the model loaded and prepared, so that frames can be drawn.
    bool isUsable() const { return m_usable; }
    const std::string& loadError() const { return m_loadError; }
    const std::string& modelName() const { return m_modelName; }

    // ---- Engine (+Engine.cpp) ----
    void prepareParams();
    void timerStart();
    void timerStop();
    bool isTimerRunning() const;
    // Frames from a timer of the main run loop instead of the thread: every 0.125 s or
    // every 0.5 s. Either replaces the other; timerStop ends it.
    void FPStimerFast();
    void FPStimerSlow();
    void timerUpdate();
    void move();
    void iteration();
    void drawBkgImages();
    void draw();
    void stopExpressions();
    int initGH_with_and(std::vector<MVGroupHolder>& pool, const std::shared_ptr<MVGroup>& group, int delay);
    void initNewGH_and(const std::shared_ptr<MVGroup>& group, int delay);
    void drawBlinking();
    std::shared_ptr<const platform::Image> faceImage() const;

    // ---- Behaviour (+Behaviour.cpp) ----
    void playAU(const std::string& name);
    void playGroup(const std::shared_ptr<MVGroup>& group);
    void playExpression(int uuId);
    void playScenario(const std::shared_ptr<MVScenario>& scenario);
    void playAU2_c_d_s(const std::string& name, int c, int d, int s);
    void playAU2_with_and(const std::string& name, int c, int d) { playAU2_c_d_s(name, c, d, 100); }
    std::shared_ptr<MVGroup> findGroup(std::string_view name) const;
    std::shared_ptr<MVGroup> findGroup2(int uuId) const;
    std::shared_ptr<MVExpression> findExpression(std::string_view name) const;
    std::shared_ptr<MVExpression> findExpression2(int uuId) const;
    std::shared_ptr<MVScenario> findScenario(std::string_view name) const;
    void playRandomScn(int n);
    void startRandScenario(int n);
    void eyesLookAt_with_and(const std::string& name, int index, int amount);
    void recenter(bool flag);
    void setSpeaking(bool speaking);
    bool isSpeaking() const { return speaking; }
    void setPaused(bool paused);
    void setListening(bool listening) { userIsTalking = listening; }
    void setPlayViseme(bool play) { playViseme = play; }
    void setlookingAT(bool looking) { lookingATenabled = looking; }
    void blinkingSet(bool on) { blinkingON = on; }
    void blinkingSpeed(int speed);
    static int getRandomWith_and(int a, int b);
    void startFollowingCursorScenario_and_and_and(int x, int y);
    void setGazeAUFrame(MVGroup& group);
    void setMouseXY_and(int x, int y);
    void switchFollowingCursor();
    void tiltHead(double angle);
    void timerHeadUpdate();
    void addToProcess();
    void setHeadTilt_intensity_speed_duration(const std::string& direction, int intensity, double speed, int duration);

    // ---- Visemes (+Visemes.cpp) ----
    void PlayVisemes_with(int n, float level);
    void addToQueue_del(int uuId, int ticksAhead);
    void showVisemes_with(int n, int m);
    void serveQueue();

    // ---- Views and buttons (MVMorphProject.cpp) ----
    void setDelegate(std::weak_ptr<MVMorphProjectDelegate> newDelegate) { delegate = std::move(newDelegate); }
    void addSubviewTo_x_y(const std::shared_ptr<platform::View>& parent, int x, int y);
    void showAvatar();
    void hideAvatar(bool animated);
    void moveAvatar_y(int x, int y);
    void dragAvatar(platform::Point point);
    bool isAvatarDragging(platform::Point point) const;
    void setAvatarDragging(bool dragging) { avatarDragging = dragging; }
    bool isAvatarHidden() const { return avatarHidden; }
    void didPressHideAvatarButton();
    void didPressReplayTTSButton();
    void didPressPauseTTSButton();
    void enableAvatarIndicator(bool on);
    static bool isPad();
    void addChatView() { chatView = true; }
    void removeChatView(const std::shared_ptr<platform::View>& view);
    void deleteAvatarTransform();
    void hideAvatarAndStopTTS() { }

    // ---- The views' own motion (+ViewMotion.cpp) ----
    // A layer's 3D transform is kept as its part in the plane of the screen, which is all
    // a flat window draws.
    void avatarTransition();
    void maximizeADI();
    void minimizeADI();
    bool isMinimized() const { return minimized; }
    platform::AffineTransform getAvatarTransform() const;
    platform::AffineTransform getAvatar3DTransform() const;
    platform::AffineTransform getNeck3DTransform() const;
    void transformNeck(const platform::AffineTransform& transform);
    void transformAvatar(const platform::AffineTransform& transform);
    void rotateFace();
    void setbkgUpdate_yAccel_zAccel_length(double xAccel, double yAccel, double zAccel, double length);
    void timerHeadStart();
    void bkgUpdate();
    void moveNeck();
    void noodleFace() { }

    // ---- State, named as the engine names it ----
    std::weak_ptr<MVMorphProjectDelegate> delegate;

    // Model.
    std::string projectName;
    std::vector<std::shared_ptr<MVImageHolder>> images;
    std::vector<std::shared_ptr<MVGroup>> groups;
    std::vector<std::shared_ptr<MVGroup>> stateGroups; // eyeLeft, eyeRight, turnUp, turnDown, turnRight, turnLeft copies
    std::vector<std::shared_ptr<MVGroup>> groupControlled; // the loaded groups of the same names
    std::vector<std::shared_ptr<MVScenario>> scenarious;
    std::vector<std::shared_ptr<MVExpression>> expressions;
    std::shared_ptr<MVScenario> scenarioFollowingCursor;
    std::shared_ptr<MVScenario> RandomScn;
    std::shared_ptr<MVImageHolder> faceImageHolder;
    std::shared_ptr<MVGroup> blinking;
    std::array<int, kVisemeCount> visemeIndex {};
    std::string iPhonemodel;

    // Views.
    std::shared_ptr<platform::View> mview;
    std::shared_ptr<platform::View> avatarMainView;
    std::shared_ptr<platform::ImageView> avatarView;
    std::shared_ptr<platform::ImageView> neckView;
    std::shared_ptr<platform::ImageView> rgbOutImageView;
    std::shared_ptr<platform::ImageView> backgroundView;
    std::shared_ptr<platform::ImageView> backgroundViewF;
    std::shared_ptr<platform::ActivityIndicator> avatarNetActivity;
    std::shared_ptr<platform::Button> closeButton;
    bool avatarHidden { false };
    bool avatarDragging { false };
    bool chatView { false };
    bool minimized { false };
    // The background's drift per head-timer tick and the sum of the drifts so far.
    double bkgDrift { 0 };
    double bkgDriftTotal { 0 };
    // The neck's swing per axis, -2 to 2; neckDirX and neckDirY step it.
    double neckOffsetX { 0 }, neckOffsetY { 0 };

    // Pixels and geometry.
    std::vector<std::uint32_t> rgbIn;
    std::vector<std::uint32_t> rgbOut;
    std::vector<std::uint32_t> mouthRGB;
    std::vector<std::uint8_t> isCalc;
    int faceHeight { 0 };
    int lw { 0 };
    int lh { kFaceHeightForBounds };
    int xce { 0 };
    int yce { 0 };
    std::vector<int> actSize1;
    std::vector<int> actSize2;
    std::array<int, 2> actualLR { 0, 0 };
    std::vector<int> gridX;
    std::vector<int> gridY;
    std::vector<std::int32_t> bufX2;
    std::vector<std::int32_t> bufY2;
    int mouthX1 { 126 }, mouthX2 { 207 }, mouthY1 { 166 }, mouthY2 { 221 };
    int lmh { 0 }, lmw { 0 };
    platform::Rect mouthRect;
    int grLeft { 0 }, grRight { 0 }, grTop { 0 }, grBot { 0 };
    int lwA { 0 };
    bool hasCalculations { false };
    bool outputReset { false };
    bool firstIteration { true };
    std::uint32_t bkgColor { 0xFF000000 };
    std::array<int, 3> rgbBkg { 0, 0, 0 };
    platform::Rect lastDrawnRect { -1, -1, -1, -1 };
    // Eyelid columns: left eye frame X, right eye frame X + 42, and the eye row twice.
    std::array<int, 4> rectBlinking { 0, 0, 0, 0 };
    std::array<int, 701> falloffTable {};

    // Running groups and start requests.
    std::vector<MVGroupHolder> groupsH;
    std::vector<MVGroupHolder> framesH;
    std::vector<MVGroupHolder> rotatesH;
    std::vector<std::shared_ptr<MVGroup>> waitGroups;
    bool waitGroupsBlock { false };
    bool fromScenario { false };
    std::shared_ptr<MVScenario> SelScenario;
    std::array<std::array<int, kQueueSlots>, kQueueRows> queue {};
    int headQueue { -1 };
    bool firstTurnSinceTick { true };
    int kgr { 0 };

    // Timing.
    double FPS_REFRESH { 6.0 };
    long tick { 0 };
    MachTimer machTimer;

    // Behaviour.
    bool speaking { false };
    bool paused { false };
    bool isPlayRandomScn { false };
    bool needFollowingCursorScenario { false };
    bool forceChangeDir { false };
    bool useDefaultPos { false };
    bool recentre { false };
    bool randomGazeTurn { false };
    bool userIsTalking { false };
    bool playViseme { false };
    bool lookingATenabled { false };
    int visemeDuration { 0 };
    int eyes_Xoff { 3 }, eyes_Yoff { 3 };
    int mouseX { 160 }, mouseY { 100 };
    int rndPoint_x { 160 }, rndPoint_y { 84 };
    int rndPointEye_x { 160 }, rndPointEye_y { 84 };
    int randomGazeX { 0 }, randomGazeY { 0 }, randomGazeEyeX { 0 }, randomGazeEyeY { 0 };
    int randomGazeD { 20 };
    int stepXPlayRandomScn { 0 }, stepYPlayRandomScn { 0 };
    int stepXPlayRandomScnEye { 0 }, stepYPlayRandomScnEye { 0 };
    int ticksChangeDir { 0 };
    int FollowingCursorScenarioSteps { 0 };
    std::vector<std::shared_ptr<MVGroup>> scenaGroups;
    std::int32_t t1Blink { 0 }, dtBlink { 0 };
    int blinkingFreq { 11 };
    std::int32_t BlinkT1 { 0 };
    int blinkingFreqMin { 1000 }, blinkingFreqMax { 3000 };
    bool blinkingON { true };
    std::int32_t nodT1 { 3000 };
    std::int32_t TiltT1 { 0 };
    std::int32_t RotateT1 { 6000 }, RotateT2 { 10000 };
    bool tiltPaused { false };
    bool playTilt { false };
    int tiltMax { 0 };
    double tiltSpeed { 0 };
    int tiltDuration { 0 };
    int tiltDir { 0 };
    int tiltTick { 0 };
    double neckDirX { 1.0 }, neckDirY { 1.0 };
    // The head sway: target angle (555 asks for upright), current angle, reached flag.
    double swayTarget { 0 };
    double swayAngle { 0 };
    bool swayReached { true };

private:
    // The steps of loadModel.
    static platform::Result<void> checkModelRecord(const avatar::ModelProjectRecord& record);
    platform::Result<std::shared_ptr<const platform::Image>> loadModelImages(const avatar::ModelProjectRecord& record);
    void loadModelGroups(const avatar::ModelProjectRecord& record);
    std::shared_ptr<MVGroup> makeModelGroup(const avatar::ModelGroupRecord& source, int index);
    void loadModelScenarios(const avatar::ModelProjectRecord& record);
    void loadModelExpressions(const avatar::ModelProjectRecord& record);
    void deriveModelSettings(int faceWidth);

    bool rowInFace(int y) const { return y >= 0 && y < faceHeight; }
    std::uint32_t* outPixel(int x, int y);
    void resetOutputToRestFace();
    void moveItem(std::vector<MVGroupHolder>& pool);
    void measureFaceRows(int faceX);
    void measureFaceRow(int y, int faceX, std::vector<int>& distance);
    void attachFrameImages();
    void placeMouthFromTeeth();
    void combineRelativeFrames();
    void pullGroup(const MVGroupHolder& holder);
    void pullFrameViews(const MVMyPoint& anchor, int s, std::int64_t step, int dx, int dy);
    void boundChangedRegion();
    void restoreMouth();
    void calculateOnlyOptimal(const MVMyPoint& anchor, int ss, std::int64_t step, int dx, int dy, int partitionY);
    void copyRun(int gridRow, int x0, int x1, int dx, int dy, int rows, bool flagMouth);
    void blockCopy();
    void mouthHoleFill();
    int getTopFromGrid(int y) const;
    static int getIndexGrid_with_and(const std::vector<int>& grid, int value);
    void detectActualRegion(const platform::Rect& faceRect);
    void buildGrid();
    void drawRGB_len_x_y_w_h(int x, int len, int, int, int w, int h);
    static std::vector<std::uint32_t> getRGB(const platform::Image& image);
    platform::Point eyeRestCentre(int which) const;
    platform::Point eyesCentre() const;
    void startWaitingGroups();
    void addWaiting(const std::shared_ptr<MVGroup>& group);
    void gazeWander();
    // Where the gaze goes: the point looked at, its offset from the eyes' centre, and that
    // centre.
    struct GazeAim {
        int x, y, dx, dy, cx, cy;
    };
    std::vector<std::shared_ptr<MVGroup>> followingCursorGroups(int& steps, int& iterations);
    static int headTurnOf(const std::string& name);
    std::pair<int, int> eyeOffsetToward(int which, const GazeAim& aim) const;
    void aimEye(MVGroup& group, int which, const GazeAim& aim);
    bool aimHeadTurn(int turn, const GazeAim& aim, int iterations, bool& settledPair);
    void showMinimizedFace();
    void startFrameTimer(double interval);
    std::int32_t nowMillis() const { return machTimer.currentTimeMillis(); }

    std::string m_modelName;
    std::string m_path;
    bool m_usable { false };
    std::string m_loadError;
    std::shared_ptr<avatar::AnimationThread> m_thread;
    std::unique_ptr<platform::Timer> m_frameTimer;
    std::unique_ptr<platform::Timer> m_headTimer;
};
