// Writes the avatar model "ivro" (rscivro.bin) and the avatar's bundle pictures
// (avatarbkg.png, avatarbkgF.png, icon_closeAvatar.png):
//
//     make_avatar_model RESOURCES_DIR
//
// The face is drawn from simple shapes: hair, a face with an outline, holes for the eyes
// and the mouth's slit, brows, nose and lips. The eyes and teeth are separate layers
// behind the face; the neck picture behind everything holds the dark of the open mouth.
// The groups pull points of the face for expressions, mouth shapes and head turns.

#include "speech/avatar/AvatarModelFile.h"

#include "platform/foundation/FileManager.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace platform;
using namespace avatar;

namespace {

// A straight colour: each channel and the alpha run from 0 to 1.
struct Paint {
    double r, g, b, a;
};

Paint rgb(int r, int g, int b, double a = 1)
{
    // For example, rgb(255, 0, 0) becomes {1, 0, 0, 1}.
    return { r / 255.0, g / 255.0, b / 255.0, a };
}

using Shape = std::function<bool(double x, double y)>;

Shape ellipse(double cx, double cy, double rx, double ry)
{
    // True inside or on the axis-aligned ellipse centred at (cx, cy).
    return [=](double x, double y) { return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1; };
}
Shape ring(double cx, double cy, double rx, double ry, double width)
{
    // The band between the ellipse and the same ellipse shrunk by width on both axes; width has to
    // stay below both radii.
    return [=](double x, double y) {
        double outer = (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry);
        double inner = (x - cx) * (x - cx) / ((rx - width) * (rx - width)) + (y - cy) * (y - cy) / ((ry - width) * (ry - width));
        return outer <= 1 && inner > 1;
    };
}
Shape rect(double x0, double y0, double x1, double y1)
{
    // Half-open: x0 and y0 are inside, x1 and y1 are not.
    return [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}
Shape roundedRect(double x0, double y0, double x1, double y1, double radius)
{
    return [=](double x, double y) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1)
            return false;
        // Clamping onto the rectangle shrunk by radius finds the nearest point of that inner
        // rectangle, so the test is a distance from it; only the corners come out round.
        double cx = std::clamp(x, x0 + radius, x1 - radius);
        double cy = std::clamp(y, y0 + radius, y1 - radius);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
}
// A band along a parabola y = cy + bend * ((x - cx) / half)^2 between cx - half and cx + half.
Shape arc(double cx, double cy, double half, double bend, double thickness)
{
    return [=](double x, double y) {
        if (std::fabs(x - cx) > half)
            return false;
        double t = (x - cx) / half;
        double middle = cy + bend * t * t;
        // The band narrows toward its ends, down to 40% of the thickness at t = ±1.
        double width = thickness * (1 - 0.6 * t * t);
        return std::fabs(y - middle) <= width / 2;
    };
}
Shape both(Shape a, Shape b)
{
    // Intersection of two shapes; except() below keeps a but removes b.
    return [=](double x, double y) { return a(x, y) && b(x, y); };
}
Shape except(Shape a, Shape b)
{
    return [=](double x, double y) { return a(x, y) && !b(x, y); };
}

// A premultiplied RGBA canvas; shapes are painted with 4 x 4 samples per pixel.
class Canvas {
public:
    // Every pixel starts fully transparent at zero.
    Canvas(int width, int height) : m_width(width), m_height(height), m_pixels(static_cast<std::size_t>(width) * height) { }

    void paint(const Shape& shape, Paint paint)
    {
        // Source-over blending, with the coverage scaling the alpha; the colour channels are
        // stored premultiplied by alpha.
        apply(shape, [&](Pixel& p, double c) {
            double a = paint.a * c;
            p.r = paint.r * a + p.r * (1 - a);
            p.g = paint.g * a + p.g * (1 - a);
            p.b = paint.b * a + p.b * (1 - a);
            p.a = a + p.a * (1 - a);
        });
    }
    // Cuts the shape out (transparent where it covers).
    void erase(const Shape& shape, bool hard = false)
    {
        apply(shape, [&](Pixel& p, double c) {
            // Hard mode clears any pixel the shape touches at all, leaving crisp holes; soft mode
            // keeps the uncovered fraction.
            double keep = hard ? (c > 0 ? 0 : 1) : 1 - c;
            p.r *= keep;
            p.g *= keep;
            p.b *= keep;
            p.a *= keep;
        });
    }

    Data png() const
    {
        // Each pixel is packed into a 32-bit word, alpha in the top byte, and copied into the
        // buffer in host byte order.
        std::vector<std::uint8_t> bytes(m_pixels.size() * 4);
        for (std::size_t i = 0; i < m_pixels.size(); ++i) {
            // Values are clamped to 0..1 before scaling, so heavy blending cannot wrap around a
            // byte.
            auto q = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            std::uint32_t word = q(m_pixels[i].a) << 24 | q(m_pixels[i].r) << 16 | q(m_pixels[i].g) << 8 | q(m_pixels[i].b);
            std::memcpy(&bytes[i * 4], &word, 4);
        }
        auto bitmap = BitmapImage::fromARGB32(m_width, m_height, PixelFormat {}, std::move(bytes));
        auto data = Image::withBitmap(bitmap)->pngData();
        // A failed encoding gives empty Data, which main treats as an error for the model
        // pictures.
        return data ? *data : Data {};
    }

private:
    struct Pixel {
        double r { 0 }, g { 0 }, b { 0 }, a { 0 };
    };
    template<typename F>
    void apply(const Shape& shape, F blend)
    {
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                // The 4 x 4 samples sit at offsets 0.125, 0.375, 0.625 and 0.875 in each axis, and
                // the coverage is hits / 16.
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += shape(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
                // Pixels the shape misses entirely are left untouched.
                if (hits)
                    blend(m_pixels[static_cast<std::size_t>(y) * m_width + x], hits / 16.0);
            }
        }
    }

    int m_width;
    int m_height;
    std::vector<Pixel> m_pixels;
};

// Face geometry, in face pixels.
constexpr double kFaceCX = 166, kFaceCY = 150;
constexpr double kLeftEyeCX = 136, kRightEyeCX = 196, kEyeCY = 88;
constexpr int kEyeW = 40, kEyeH = 26;

const Paint kSkin = rgb(241, 196, 164);
const Paint kSkinShade = rgb(214, 160, 128);
const Paint kHair = rgb(92, 58, 40);
const Paint kBrow = rgb(80, 50, 36);
const Paint kLip = rgb(196, 92, 96);
const Paint kLipDark = rgb(160, 66, 72);

Data drawFace()
{
    // Later paints cover earlier ones: the hair block, then the darker outline ellipse, then the
    // skin inside it, then the hair again, clipped to rows above 52 to make the fringe.
    Canvas face(320, 257);
    face.paint(roundedRect(64, 8, 268, 210, 46), kHair);
    face.paint(ellipse(kFaceCX, kFaceCY + 4, 90, 114), kSkinShade);
    face.paint(ellipse(kFaceCX, kFaceCY + 4, 87, 111), kSkin);
    face.paint(both(roundedRect(64, 8, 268, 210, 46), [](double, double y) { return y < 52; }), kHair);
    face.paint(ellipse(kFaceCX - 30, 46, 50, 14), kHair);
    face.paint(ellipse(kFaceCX + 34, 44, 52, 13), kHair);
    // Cheeks and the eye sockets give the face rows colour edges across their width.
    face.paint(ellipse(118, 150, 18, 10), rgb(236, 170, 150, 0.8));
    face.paint(ellipse(214, 150, 18, 10), rgb(236, 170, 150, 0.8));
    // Each socket is shaded, then cut through with a hard erase so the eye layer behind the face
    // shows through, then given a rim.
    for (double cx : { kLeftEyeCX, kRightEyeCX }) {
        face.paint(ellipse(cx, kEyeCY, 19, 13), kSkinShade);
        face.erase(ellipse(cx, kEyeCY, 15, 9), true);
        face.paint(ring(cx, kEyeCY, 16, 10, 2), rgb(110, 70, 60));
    }
    face.paint(arc(kLeftEyeCX, 62, 20, 4, 5), kBrow);
    face.paint(arc(kRightEyeCX, 62, 20, 4, 5), kBrow);
    face.paint(arc(kFaceCX, 140, 12, 4, 3), kSkinShade);
    face.paint(ellipse(158, 141, 3, 2), rgb(150, 100, 90));
    face.paint(ellipse(174, 141, 3, 2), rgb(150, 100, 90));
    face.paint(arc(kFaceCX, 186, 30, 2, 7), kLip);
    face.paint(arc(kFaceCX, 195, 26, -3, 9), kLip);
    face.paint(arc(kFaceCX, 190, 30, 1, 2), kLipDark);
    // The hard-erased slit opens the mouth to the layers behind the face.
    face.erase(arc(kFaceCX, 190, 22, 1, 1.6), true);
    face.paint(arc(kFaceCX, 222, 14, -2, 2), kSkinShade);
    return face.png();
}

Data drawNeck()
{
    // Shown in the avatar's root, where face pixels sit 2 left and 1.5 down.
    Canvas neck(306, 306);
    neck.paint(roundedRect(116, 200, 212, 300, 20), kSkinShade);
    neck.paint(ellipse(153, 306, 150, 40), rgb(70, 96, 150));
    // The dark patch sits behind the mouth slit: face point (166, 190) falls at (164, 191.5) here.
    neck.paint(ellipse(164, 196, 34, 20), rgb(60, 14, 20));
    return neck.png();
}

Data drawEye()
{
    // The eye picture is exactly the size of the socket box, with the iris and pupil centred and a
    // highlight up and to the right.
    Canvas eye(kEyeW, kEyeH);
    eye.paint(rect(0, 0, kEyeW, kEyeH), rgb(248, 246, 240));
    eye.paint(ellipse(20, 13, 9, 9), rgb(92, 120, 70));
    eye.paint(ellipse(20, 13, 4.5, 4.5), rgb(12, 12, 12));
    eye.paint(ellipse(23, 10, 1.8, 1.8), rgb(255, 255, 255));
    return eye.png();
}

Data drawTeeth(int width, int height)
{
    // A plain rectangle; the caller gives the size of the upper and lower rows.
    Canvas teeth(width, height);
    teeth.paint(rect(0, 0, width, height), rgb(250, 250, 246));
    return teeth.png();
}

Data drawBackground()
{
    Canvas background(310, 310);
    background.paint(roundedRect(0, 0, 310, 310, 40), rgb(237, 240, 245));
    background.paint(roundedRect(8, 8, 302, 302, 34), rgb(214, 224, 238));
    return background.png();
}

Data drawFrontFrame()
{
    Canvas front(310, 310);
    // Only the rim between the two rounded rectangles is painted, so the middle stays transparent.
    front.paint(except(roundedRect(0, 0, 310, 310, 40), roundedRect(6, 6, 304, 304, 36)), rgb(120, 132, 150));
    return front.png();
}

Data drawCloseIcon()
{
    Canvas icon(50, 60);
    icon.paint(ellipse(25, 30, 16, 16), rgb(60, 60, 66, 0.85));
    auto bar = [](double slope) {
        // A band 2.2 pixels on either side of a line through (25, 30) with the given slope,
        // limited to 7 pixels either side in x; slopes 1 and -1 cross into an X.
        return [slope](double x, double y) { return std::fabs((y - 30) - slope * (x - 25)) <= 2.2 && std::fabs(x - 25) <= 7; };
    };
    icon.paint(bar(1), rgb(255, 255, 255));
    icon.paint(bar(-1), rgb(255, 255, 255));
    return icon.png();
}

// ---- The model ----

ModelPointRecord point(int role, int x, int y, int reach = 60, int sigma = 10, bool always = false)
{
    // The same reach fills both reach fields.
    return ModelPointRecord { role, x, y, reach, reach, sigma, always };
}

// One point of the face moved from (x, y) to (tx, ty).
struct Pull {
    int x, y, tx, ty;
    int reach = 60;
};

ModelGroupRecord pointGroup(
    int uuId, std::string name, std::vector<Pull> pulls, int iterations, int hold, bool reverse, int acceleration, int partitionY = -1)
{
    // All start points go in first with role 0, then all targets with role 1 in the same order; a
    // role-2 point at the face centre's x is added only when partitionY is positive, so the
    // default -1 leaves it out.
    ModelGroupRecord group;
    group.uuId = uuId;
    group.name = std::move(name);
    group.Role = 0;
    group.LearnRate = 1;
    group.LearnAccseleration = acceleration;
    group.NIteration = iterations;
    // The hold value is stored tripled.
    group.duration = hold * 3;
    group.Reverse = reverse;
    for (const auto& pull : pulls)
        group.points.push_back(point(0, pull.x, pull.y, pull.reach));
    for (const auto& pull : pulls)
        group.points.push_back(point(1, pull.tx, pull.ty, pull.reach));
    if (partitionY > 0)
        group.points.push_back(point(2, kFaceCX, partitionY));
    return group;
}

ModelGroupRecord frameGroup(int uuId, std::string name, std::string imageId, int x, int y, int frames, bool permanent)
{
    // Role 1 groups hold frames rather than points: frames copies of the same image at the same
    // place.
    ModelGroupRecord group;
    group.uuId = uuId;
    group.name = std::move(name);
    group.Role = 1;
    group.LearnRate = 1;
    group.NIteration = 1;
    group.UnRemove = permanent;
    for (int i = 0; i < frames; ++i)
        group.frames.push_back(ModelFrameRecord { x, y, imageId, 1, false });
    return group;
}

ModelProjectRecord model()
{
    ModelProjectRecord record;
    record.projectName = "ivro";
    record.unusedNumber = 1;
    record.unusedText = "face";
    // The first field follows the layer order given at the top of the file: neck at 0, teeth and
    // eyes at 1, face at 2.
    record.images = {
        { 0, "ivro_neck", "Neck", 0, 0, false },
        { 1, "ivro_upperteeth", "Teeth_top", 144, 176, false },
        { 1, "ivro_lowerteeth", "Teeth_bottom", 146, 194, false },
        { 1, "ivro_lefteye", "Eye_left", static_cast<int>(kLeftEyeCX) - kEyeW / 2, static_cast<int>(kEyeCY) - kEyeH / 2, false },
        { 1, "ivro_righteye", "Eye_right", static_cast<int>(kRightEyeCX) - kEyeW / 2, static_cast<int>(kEyeCY) - kEyeH / 2, false },
        { 2, "ivro_face", "Face", 0, 0, false },
    };
    // Eye boxes are placed by centre minus half size: 136 - 20 = 116 and 196 - 20 = 176 across, 88
    // - 13 = 75 down.
    const int leftEyeX = static_cast<int>(kLeftEyeCX) - kEyeW / 2, rightEyeX = static_cast<int>(kRightEyeCX) - kEyeW / 2;
    const int eyeY = static_cast<int>(kEyeCY) - kEyeH / 2;

    auto& g = record.groups;
    // Groups 1 to 4 are built with UnRemove set; the gaze groups after them are not.
    g.push_back(frameGroup(1, "ivro_rEyeLeft", "Eye_left", leftEyeX, eyeY, 1, true));
    g.push_back(frameGroup(2, "ivro_rEyeRight", "Eye_right", rightEyeX, eyeY, 1, true));
    g.push_back(frameGroup(3, "Teeth_top", "Teeth_top", 139, 179, 1, true));
    auto lowerTeeth = frameGroup(4, "Teeth_bottom", "Teeth_bottom", 146, 196, 1, true);
    // The lower teeth get a connection point at the face centre's x, just below the slit.
    lowerTeeth.connectX = static_cast<int>(kFaceCX);
    lowerTeeth.connectY = 200;
    g.push_back(lowerTeeth);
    g.push_back(frameGroup(5, "eyeLeft", "Eye_left", leftEyeX, eyeY, 1, false));
    g.push_back(frameGroup(6, "eyeRight", "Eye_right", rightEyeX, eyeY, 1, false));
    g.push_back(frameGroup(7, "followingCursorEyeLeft", "Eye_left", leftEyeX, eyeY, 5, false));
    g.push_back(frameGroup(8, "followingCursorEyeRight", "Eye_right", rightEyeX, eyeY, 5, false));

    // Head turns pull the whole face a little; the gaze sets their strength.
    auto whole = [](int dx, int dy) {
        // Two points at eye level and one at the mouth, each with a reach of 200, move together by
        // the same offset.
        return std::vector<Pull> { { 130, 90, 130 + dx, 90 + dy, 200 }, { 202, 90, 202 + dx, 90 + dy, 200 },
            { 166, 190, 166 + dx, 190 + dy, 200 } };
    };
    g.push_back(pointGroup(9, "turnUp", whole(0, -20), 8, 2, true, 10));
    g.push_back(pointGroup(10, "turnDown", whole(0, 20), 8, 2, true, 10));
    g.push_back(pointGroup(11, "turnRight", whole(40, 0), 8, 2, true, 10));
    g.push_back(pointGroup(12, "turnLeft", whole(-40, 0), 8, 2, true, 10));
    // The cursor-following turn groups are built with no pulls at all.
    for (auto [uuId, name] : { std::pair { 13, "followingCursorTurnUp" }, { 14, "followingCursorTurnDown" },
             { 15, "followingCursorTurnRight" }, { 16, "followingCursorTurnLeft" } })
        g.push_back(pointGroup(uuId, name, {}, 4, 0, false, 0));
    // Points just above each eye are pulled down 10 pixels.
    g.push_back(pointGroup(17, "blinking", { { 136, 80, 136, 90, 40 }, { 196, 80, 196, 90, 40 } }, 4, 0, true, 40));

    // Mouth shapes: the lower lip drops below the slit, the upper lip rises above it.
    g.push_back(pointGroup(18, "viseme_5_aa",
        { { 166, 197, 166, 221, 50 }, { 150, 195, 150, 213, 50 }, { 182, 195, 182, 213, 50 }, { 166, 185, 166, 180, 50 } }, 6, 3, false, 20,
        190));
    g.push_back(pointGroup(19, "viseme_7_oh",
        { { 166, 197, 166, 217, 50 }, { 138, 190, 148, 190, 40 }, { 194, 190, 184, 190, 40 }, { 166, 185, 166, 180, 50 } }, 6, 3, false, 20,
        190));
    g.push_back(pointGroup(
        20, "viseme_8_ee", { { 166, 197, 166, 211, 50 }, { 138, 190, 130, 188, 40 }, { 194, 190, 202, 188, 40 } }, 6, 3, false, 20, 190));

    // Corners move out by corner and up by lift, and the cheeks rise by cheeks; negative values
    // pull the corners in and down into a frown.
    auto smile = [](int corner, int lift, int cheeks) {
        return std::vector<Pull> { { 138, 190, 138 - corner, 190 - lift, 40 }, { 194, 190, 194 + corner, 190 - lift, 40 },
            { 124, 160, 124, 160 - cheeks, 60 }, { 208, 160, 208, 160 - cheeks, 60 } };
    };
    // Positive lift raises the brows and negative lift lowers them; inner shifts the inner ends
    // toward the middle, and a negative value spreads them.
    auto brows = [](int lift, int inner) {
        return std::vector<Pull> { { 126, 66, 126, 66 - lift, 50 }, { 206, 66, 206, 66 - lift, 50 },
            { 150, 64, 150 + inner, 64 - lift, 40 }, { 182, 64, 182 - inner, 64 - lift, 40 } };
    };
    // Appends one pull list to another so one group can combine brow and mouth movements.
    auto join = [](std::vector<Pull> a, const std::vector<Pull>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    g.push_back(pointGroup(21, "happiness_1", smile(8, 8, 4), 10, 3, true, 40));
    g.push_back(pointGroup(22, "happiness_2", join(smile(10, 10, 6), brows(6, 0)), 10, 3, true, 40));
    g.push_back(pointGroup(23, "smile_big", smile(14, 12, 8), 10, 4, true, 40));
    g.push_back(pointGroup(24, "smile_big_2", join(smile(16, 14, 8), brows(8, 0)), 10, 4, true, 40));
    g.push_back(pointGroup(25, "anger_1", brows(-8, 8), 10, 3, true, 40));
    g.push_back(pointGroup(26, "anger_2", join(brows(-10, 10), smile(-4, -6, 0)), 10, 3, true, 40));
    g.push_back(pointGroup(27, "surprise_1", join(brows(12, 0), { { 166, 197, 166, 215, 50 } }), 10, 3, true, 40, 190));
    g.push_back(pointGroup(28, "surprise_2", join(brows(16, 0), { { 166, 197, 166, 223, 50 } }), 10, 3, true, 40, 190));
    g.push_back(pointGroup(29, "Disgust_1", join(brows(-6, 4), { { 166, 185, 176, 178, 40 } }), 10, 3, true, 40));
    g.push_back(
        pointGroup(30, "Disgust_2", join(brows(-8, 6), { { 166, 185, 178, 176, 40 }, { 194, 190, 198, 184, 40 } }), 10, 3, true, 40));
    g.push_back(pointGroup(31, "Sadness_1", join(brows(4, -6), smile(-2, -8, 0)), 10, 3, true, 40));
    g.push_back(pointGroup(32, "Sadness_2", join(brows(6, -8), smile(-4, -10, 0)), 10, 3, true, 40));
    g.push_back(pointGroup(33, "Fear_1", join(brows(10, 4), smile(4, -4, 0)), 10, 3, true, 40));
    g.push_back(pointGroup(34, "Fear_2",
        join(brows(14, 6), { { 166, 197, 166, 211, 50 }, { 138, 190, 130, 192, 40 }, { 194, 190, 202, 192, 40 } }), 10, 3, true, 40, 190));
    g.push_back(pointGroup(35, "Raise_Brows", brows(10, 0), 10, 3, true, 40));
    g.push_back(pointGroup(36, "semiclose_eyes", { { 136, 76, 136, 86, 30 }, { 196, 76, 196, 86, 30 } }, 10, 3, true, 40));
    g.push_back(pointGroup(
        37, "Pucker_Lips", { { 138, 190, 150, 192, 40 }, { 194, 190, 182, 192, 40 }, { 166, 197, 166, 201, 40 } }, 10, 3, true, 40));
    g.push_back(pointGroup(38, "turn_down2", whole(0, 10), 10, 2, true, 40));

    record.scenarios = {
        { "FollowingCursor", 1, 0, { { 7, 0, 0 }, { 8, 0, 0 }, { 13, 0, 0 }, { 14, 0, 0 }, { 15, 0, 0 }, { 16, 0, 0 } } },
        // The random pick never takes the last entry: it closes the list.
        { "RandomScn", 2, 0, { { 21, 0, 0 }, { 35, 0, 0 }, { 36, 0, 0 }, { 0, 1, 0 } } },
    };
    record.expressions = {
        { "dummy", 100, {} },
        { "greeting", 101, { 21, 35 } },
    };
    return record;
}

bool write(const std::string& path, const Data& bytes)
{
    // Any failure is printed with its path, and false lets main carry on with the other files.
    auto written = FileManager::writeData(path, bytes);
    if (!written) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), written.error().localizedDescription().c_str());
        return false;
    }
    return true;
}

}

int main(int argc, char** argv)
{
    // A wrong argument count exits with 2; every other failure exits with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_avatar_model RESOURCES_DIR\n");
        return 2;
    }
    const std::string folder = argv[1];
    ModelProjectRecord record = model();
    ModelFileBuilder file;
    struct Blob {
        std::string imageName;
        Data payload;
    };
    std::vector<Blob> blobs = {
        { "ivro_upperteeth", drawTeeth(44, 8) },
        { "ivro_righteye", drawEye() },
        { "ivro_neck", drawNeck() },
        { "ivro_lowerteeth", drawTeeth(40, 7) },
        { "ivro_lefteye", drawEye() },
        { "ivro_face", drawFace() },
    };
    for (const auto& blob : blobs) {
        // Empty payload means png() could not encode the picture.
        if (blob.payload.empty()) {
            std::fprintf(stderr, "%s: cannot encode the picture\n", blob.imageName.c_str());
            return 1;
        }
        // Each picture goes at the offset computed from the project name and its image name.
        auto placed = file.place(imageBlobOffset("ivro", blob.imageName), blob.payload);
        if (!placed) {
            std::fprintf(stderr, "%s: %s\n", blob.imageName.c_str(), placed.error().localizedDescription().c_str());
            return 1;
        }
    }
    // The project record is placed at its fixed offset after every picture has been placed.
    auto placed = file.place(kProjectRecordOffset, serializeProjectRecord(record));
    if (!placed) {
        std::fprintf(stderr, "project record: %s\n", placed.error().localizedDescription().c_str());
        return 1;
    }
    bool ok = write(folder + "/rscivro.bin", file.bytes());
    // &= still writes each remaining file after a failure, and the exit status reports whether any
    // write failed.
    ok &= write(folder + "/avatarbkg.png", drawBackground());
    ok &= write(folder + "/avatarbkgF.png", drawFrontFrame());
    ok &= write(folder + "/icon_closeAvatar.png", drawCloseIcon());
    return ok ? 0 : 1;
}
