// The morph engine: preparation after loading, the frame step, the deformation of the
// face over the grid, and drawing the result.
//
// Pixels are 32-bit words 0xAARRGGBB with premultiplied colour; a word below 0x01000000
// is transparent. The face buffers are row-major with the face width `lw` as row length.
// Every index below is checked against its buffer: the model file decides the geometry,
// and a displacement that would leave a buffer skips that copy.

#include "speech/avatar/AvatarFixedPoint.h"
#include "speech/avatar/MVMorphProject.h"

#include "platform/foundation/Assertions.h"
#include "platform/foundation/Random.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace platform;
using avatar::saturate32;

namespace {

// Row length of the node buffers bufX2 and bufY2, one more than kMaxGridX, so node (r, c) sits at
// r * kGridStride + c. iteration clears gridX.size() + 1 entries per row, and buildGrid caps gridX
// at kMaxGridX, so that clear stays inside a row.
constexpr int kGridStride = MVMorphProject::kMaxGridX + 1;

// Sums the absolute differences of the red, green and blue bytes and ignores alpha, giving 0 to
// 765; for example 0xFF102030 against 0xFF0F2432 gives 1 + 4 + 2 = 7.
int colourDistance(std::uint32_t a, std::uint32_t b)
{
    auto channel = [](std::uint32_t word, int shift) { return static_cast<int>((word >> shift) & 0xFF); };
    return std::abs(channel(a, 16) - channel(b, 16)) + std::abs(channel(a, 8) - channel(b, 8)) + std::abs(channel(a, 0) - channel(b, 0));
}

int alphaOf(std::uint32_t word)
{
    return static_cast<int>(word >> 24);
}
// A word with any alpha bit set is at least 0x01000000, so this is true exactly when the alpha
// byte is zero.
bool isTransparent(std::uint32_t word)
{
    return word < 0x01000000u;
}

// The closed lid of a model's eyes: the rows it covers, its colour, the shades of the
// rows above it (as far up as `shadeReach` finds the face) and of its right edge.
struct BlinkPalette {
    // drawBlinking paints rows firstRow to lastRow inclusive; paintLidPixel checks rows 2 to
    // shadeReach above each lid pixel for opaque face.
    int firstRow, lastRow, shadeReach;
    // above[k] is written k + 2 rows above the lid pixel; right2 and right3 are written 2 and 3
    // pixels to its right.
    std::uint32_t lid, above[4], right2, right3;
};
// drawBlinking picks one of these two palettes by model name; every colour has full alpha.
constexpr BlinkPalette kIvroBlink { 71, 107, 4, 0xFF69534B, { 0xFFC3938A, 0xFFF6B18D, 0xFFF4A47D, 0xFFF4A47D }, 0xFF522806, 0xFF69534B };
constexpr BlinkPalette kOrvikBlink { 92, 107, 5, 0xFF1B1817, { 0xFF6C4A3E, 0xFF715544, 0xFF5A483F, 0xFF5A483F }, 0xFF35251B, 0xFF140D0C };

// Paints the lid over the output pixel at `p` when the face leaves it transparent.
void paintLidPixel(std::vector<std::uint32_t>& out, std::int64_t p, const BlinkPalette& palette)
{
    // Indices are treated as rows of kOutWidth words, so subtracting up * kRow moves up that many
    // rows.
    constexpr int kRow = MVMorphProject::kOutWidth;
    // Returns null for any index outside the buffer, so the steps below skip pixels off either end
    // instead of writing them.
    auto at = [&out](std::int64_t index) -> std::uint32_t* {
        return index >= 0 && index < static_cast<std::int64_t>(out.size()) ? &out[static_cast<std::size_t>(index)] : nullptr;
    };
    std::uint32_t* pixel = at(p);
    // Opaque face pixels keep their colour; only holes under the lid are painted.
    if (!pixel || !isTransparent(*pixel))
        return;
    *pixel = palette.lid;
    bool shade = false;
    // Only rows 2 to shadeReach are tested, but when any is opaque the loop below paints rows 2 to
    // 5 regardless of what they hold.
    for (int up = 2; up <= palette.shadeReach; ++up) {
        if (auto* above = at(p - up * kRow); above && !isTransparent(*above))
            shade = true;
    }
    if (shade) {
        for (int up = 2; up <= 5; ++up) {
            if (auto* above = at(p - up * kRow))
                *above = palette.above[up - 2];
        }
    }
    auto* right2 = at(p + 2);
    auto* right3 = at(p + 3);
    // If either of the two pixels to the right is opaque, both are overwritten, not just the
    // opaque one.
    if ((right2 && !isTransparent(*right2)) || (right3 && !isTransparent(*right3))) {
        if (right2)
            *right2 = palette.right2;
        if (right3)
            *right3 = palette.right3;
    }
}

}

std::shared_ptr<const Image> MVMorphProject::faceImage() const
{
    // Gives null when there is no face holder or it has no view; prepareParams then stops early.
    if (!faceImageHolder || !faceImageHolder->imageView)
        return nullptr;
    return faceImageHolder->imageView->image();
}

std::vector<std::uint32_t> MVMorphProject::getRGB(const Image& image)
{
    auto bitmap = image.uprightBitmap();
    // An empty result means failure; prepareParams returns before setting m_usable when it gets
    // one.
    if (!bitmap)
        return {};
    const auto& bytes = bitmap->argb32();
    std::vector<std::uint32_t> words(static_cast<std::size_t>(bitmap->width()) * bitmap->height());
    // The bitmap must supply four bytes per pixel; a shorter buffer returns empty rather than
    // reading past it.
    if (bytes.size() < words.size() * 4)
        return {};
    // Premultiplied ARGB in native order: fully transparent pixels are already 0.
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::uint32_t* MVMorphProject::outPixel(int x, int y)
{
    // Row length is lw; a y past the last row is caught by the size check below.
    if (x < 0 || y < 0 || x >= lw || lw <= 0)
        return nullptr;
    std::size_t index = static_cast<std::size_t>(y) * lw + x;
    return index < rgbOut.size() ? &rgbOut[index] : nullptr;
}

void MVMorphProject::resetOutputToRestFace()
{
    // Copies only the shorter length, so buffers of different sizes never overrun.
    std::size_t count = std::min(rgbIn.size(), rgbOut.size());
    std::copy_n(rgbIn.begin(), count, rgbOut.begin());
}

void MVMorphProject::prepareParams()
{
    // Each pool is rebuilt at its fixed size from default holders, so running groups from before
    // are dropped.
    waitGroups.clear();
    groupsH.assign(kPointHolders, MVGroupHolder {});
    framesH.assign(kFrameHolders, MVGroupHolder {});
    rotatesH.assign(kRotateHolders, MVGroupHolder {});

    // The permanent eye and teeth frame groups take the first frame holders, in model order.
    for (const auto& group : groups) {
        if ((group->Role == 1 || group->Role == 3) && group->UnRemove)
            initGH_with_and(framesH, group, 0);
    }

    auto face = faceImage();
    // Without a face image or its pixels the engine stays unusable and iteration returns at once.
    if (!face)
        return;
    rgbIn = getRGB(*face);
    if (rgbIn.empty())
        return;
    // measureFaceRows and everything after it depend on lw and faceHeight, so these are set first.
    faceHeight = face->pixelHeight();
    lw = face->pixelWidth();
    const int faceX = faceImageHolder->X;
    measureFaceRows(faceX);

    kgr = static_cast<int>(groups.size());
    // Frame images must be attached before buildGrid, which reads the left eye's image height;
    // placeMouthFromTeeth must run before it too, since the grid's rows depend on mouthRect.
    attachFrameImages();
    placeMouthFromTeeth();
    detectActualRegion(Rect(faceX, faceImageHolder->Y, lw, faceHeight));
    buildGrid();

    // Takes the first frame of the first controlled group as the left eye; the code requires both
    // to exist.
    auto& leftEye = groupControlled[0]->frames.front();
    xce = lw / 2;
    yce = leftEye->Y;
    for (auto& row : queue)
        row.fill(0);
    headQueue = -1;

    // The node buffers are sized for the largest grid, so any grid buildGrid makes fits.
    bufX2.assign(static_cast<std::size_t>(kMaxGridY) * kGridStride, 0);
    bufY2.assign(static_cast<std::size_t>(kMaxGridY) * kGridStride, 0);
    // One flag per output pixel; blockCopy sets them and mouthHoleFill reads them.
    isCalc.assign(kOutPixels, 0);
    // Sized from the mouth bounds plus one in each direction; restoreMouth indexes it as rows of
    // lmw words.
    mouthRGB.assign(static_cast<std::size_t>(mouthX2 + 1 - mouthX1) * (mouthY2 + 1 - mouthY1), 0);
    // The output starts as the rest face, so that rows a deformation does not reach show
    // the face rather than nothing.
    resetOutputToRestFace();
    m_usable = true;
}

// Fills the picture's one-pixel holes and finds the face proper in each row of the rest
// face (actSize1 to actSize2).
void MVMorphProject::measureFaceRows(int faceX)
{
    // Rows are capped at kOutHeight so every index into actSize1 and actSize2 stays in range.
    const int rows = std::min(faceHeight, kOutHeight);
    // Default spans for every row the engine may visit; rows of the face are measured below.
    actSize1.assign(kOutHeight, -1);
    actSize2.assign(kOutHeight, -1);
    for (int y = 0; y < rows; ++y) {
        actSize1[y] = 1;
        actSize2[y] = lw - 2;
    }

    // Single transparent pixels between two equal neighbours are holes in the picture.
    for (int y = 0; y < rows; ++y) {
        std::uint32_t* row = &rgbIn[static_cast<std::size_t>(y) * lw];
        for (int x = 1; x <= lw - 2; ++x) {
            // Works in place from left to right, so a filled pixel can be the left neighbour of
            // the next test: A,0,A,0,A becomes five A words.
            if (row[x] == 0 && row[x - 1] == row[x + 1] && row[x - 1] != 0)
                row[x] = row[x - 1];
        }
    }

    // One buffer serves every row; measureFaceRow clears it each time.
    std::vector<int> distance(static_cast<std::size_t>(lw), 0);
    for (int y = 0; y < rows; ++y)
        measureFaceRow(y, faceX, distance);
}

// The face proper in a row: between the first and last colour edge stronger than the
// row's mean, counting only opaque neighbours.
void MVMorphProject::measureFaceRow(int y, int faceX, std::vector<int>& distance)
{
    // A row stays at -1 on both sides when no edge beats the mean.
    actSize1[y] = actSize2[y] = -1;
    const std::uint32_t* row = &rgbIn[static_cast<std::size_t>(y) * lw];
    std::int64_t sum = 0;
    std::fill(distance.begin(), distance.end(), 0);
    // Starts two columns past the face holder's X, and counts a step only when both pixels have
    // alpha above 100.
    for (int x = std::max(1, faceX + 2); x <= lw - 1; ++x) {
        if (alphaOf(row[x]) > 100 && alphaOf(row[x - 1]) > 100) {
            distance[x] = colourDistance(row[x], row[x - 1]);
            sum += distance[x];
        }
    }
    // The sum is divided by the full width, not by the number of counted steps, so the threshold
    // is low: with lw 200 and a sum of 4000 the mean is 20, and the first step above 20 sets the
    // left edge.
    const std::int64_t mean = sum / lw;
    for (int x = 1; x <= lw - 1; ++x) {
        if (distance[x] > mean) {
            // The left edge is the pixel before the first strong step; the right edge is the pixel
            // after the last one.
            actSize1[y] = x - 1;
            break;
        }
    }
    for (int x = lw - 1; x >= 1; --x) {
        if (distance[x] > mean) {
            actSize2[y] = x;
            break;
        }
    }
}

// Each frame of the eye and teeth groups shows the model image of its name, centred where
// the image lies.
void MVMorphProject::attachFrameImages()
{
    for (const auto& group : groups) {
        if (group->Role != 1 && group->Role != 3)
            continue;
        for (const auto& frame : group->frames) {
            // Cleared first, so a frame whose image is gone does not keep the old one.
            frame->imageHolder = nullptr;
            for (const auto& holder : images) {
                // The first image holder with an image and a matching Id wins.
                if (holder->hasImage() && holder->Id == frame->Id) {
                    frame->imageHolder = holder;
                    break;
                }
            }
            if (!frame->imageHolder)
                continue;
            // W2 and H2 are half the image size, truncated; Xc and Yc are the image centre from
            // its holder's position.
            Size size = frame->imageHolder->imageView->image()->size();
            frame->W2 = static_cast<int>(size.width) / 2;
            frame->H2 = static_cast<int>(size.height) / 2;
            frame->Xc = avatar::add32(frame->imageHolder->X, frame->W2);
            frame->Yc = avatar::add32(frame->imageHolder->Y, frame->H2);
        }
    }
}

// The teeth give the mouth's place.
void MVMorphProject::placeMouthFromTeeth()
{
    // Each box is x, y, width, height; all zeros means the image was not found, and a later image
    // with the same Id replaces an earlier one.
    std::array<int, 4> top { 0, 0, 0, 0 }, bottom { 0, 0, 0, 0 };
    for (const auto& holder : images) {
        if (!holder->hasImage())
            continue;
        Size size = holder->imageView->image()->size();
        std::array<int, 4> box { holder->X, holder->Y, static_cast<int>(size.width), static_cast<int>(size.height) };
        if (holder->Id == "Teeth_top")
            top = box;
        if (holder->Id == "Teeth_bottom")
            bottom = box;
    }
    // If neither teeth image has a positive x, mouthRect keeps whatever it held.
    if (top[0] <= 0 && bottom[0] <= 0)
        return;
    for (int i = 0; i < 4; ++i) {
        // Any field of the top teeth that is zero or less takes the bottom teeth's value, clamped
        // at zero.
        if (top[i] <= 0)
            top[i] = std::max(bottom[i], 0);
    }
    const int mouthLeft = top[0] - top[2] / 2;
    // The mouth starts half a teeth width to the left and one teeth height above, and is twice as
    // wide and three times as tall: top teeth at (100, 150) sized 40 by 10 give the rectangle (80,
    // 140, 80, 30).
    mouthRect = Rect(mouthLeft, top[1] - top[3], 2.0 * top[2], 3.0 * top[3]);
}

void MVMorphProject::detectActualRegion(const Rect& faceRect)
{
    // Samples five rows five apart from a twentieth of the way down the face: a face at y 0 and
    // 200 high samples rows 10, 15, 20, 25 and 30.
    const int first = static_cast<int>(faceRect.origin.y + faceRect.size.height / 20);
    std::vector<std::int64_t> columns(static_cast<std::size_t>(lw), 0);
    for (int y = first; y <= first + 20; y += 5) {
        if (!rowInFace(y))
            continue;
        const std::uint32_t* row = &rgbIn[static_cast<std::size_t>(y) * lw];
        for (int x = std::max(1, static_cast<int>(faceRect.origin.x) + 2); x <= lw - 1; ++x) {
            // Each column sums the colour steps from its left neighbour over the sampled rows,
            // where both pixels have any alpha.
            if (alphaOf(row[x]) != 0 && alphaOf(row[x - 1]) != 0)
                columns[x] += colourDistance(row[x], row[x - 1]);
        }
    }
    std::int64_t sum = 0;
    for (auto value : columns)
        sum += value;
    const std::int64_t mean = sum / std::max(lw, 1);
    int left = -1, right = -1;
    for (int x = 0; x < lw; ++x) {
        if (columns[x] > mean) {
            // left is one column before the first column above the mean, right is the last such
            // column.
            if (left < 0)
                left = x - 1;
            right = x;
        }
    }
    // With no such column, or too narrow a span, the whole width is used.
    if (left < 0 || right <= left) {
        left = 0;
        right = lw - 1;
    }
    actualLR = { std::max(left, 0), right };
}

void MVMorphProject::buildGrid()
{
    gridX.clear();
    const int L = actualLR[0], R = actualLR[1];
    // Columns are 3 apart strictly inside the actual span, 5 apart within L/2 to R + L/2, and 7
    // apart elsewhere: with L 20 and R 30 this gives 20, 25, 28, 31, and 36 ends the loop because
    // it is not below R + 6.
    for (int x = L; x < R + 6 && static_cast<int>(gridX.size()) < kMaxGridX;) {
        gridX.push_back(x);
        if (L < x && x < R)
            x += 3;
        else if (L / 2 <= x && x <= R + L / 2)
            x += 5;
        else
            x += 7;
    }

    gridY.clear();
    auto clampRow = [](std::int64_t y) { return static_cast<int>(std::clamp<std::int64_t>(y, 0, kFaceHeightForBounds)); };
    const auto& leftEye = groupControlled[0]->frames.front();
    // E is the left eye's top row, F the row below its image, M the mouth's top row, each clamped
    // to 0 through kFaceHeightForBounds.
    const int E = clampRow(leftEye->Y);
    int eyeHeight = 0;
    if (leftEye->imageHolder)
        eyeHeight = static_cast<int>(leftEye->imageHolder->imageView->image()->size().height);
    const int F = clampRow(static_cast<std::int64_t>(E) + eyeHeight);
    const int M = clampRow(static_cast<std::int64_t>(mouthRect.origin.y));
    auto push = [this](int y) {
        // Rows stay strictly ascending and within the grid's capacity.
        if (static_cast<int>(gridY.size()) < kMaxGridY && (gridY.empty() || y > gridY.back()))
            gridY.push_back(y);
    };
    std::vector<int> above;
    // Rows every 10 above the eye are gathered downward and pushed in reverse so they ascend: E 50
    // gives 10, 20, 30, 40.
    for (int y = E - 10; y > 0; y -= 10)
        above.push_back(y);
    for (auto it = above.rbegin(); it != above.rend(); ++it)
        push(*it);
    // Every row through the eye, every third row to 10 below the mouth's top, then every second
    // row down to limit; rows that would not ascend are dropped by push.
    for (int y = E; y < F; ++y)
        push(y);
    for (int y = F; y < M + 10; y += 3)
        push(y);
    // The last band reaches a quarter of the remaining height below M + 10.
    const int limit = M + 10 + (kFaceHeightForBounds - M) / 4;
    for (int y = M + 10; y + 2 <= limit; y += 2)
        push(y);
    // gridY is never empty, which boundChangedRegion relies on when it reads gridY.front().
    if (gridY.empty())
        gridY.push_back(E);
}

// ---- The frame step ----

void MVMorphProject::timerUpdate()
{
    // Each frame comes from the animation thread by way of the main run loop.
    VERIFY_MAIN_THREAD();
    // The order matters: iteration writes the frame displacements that drawBkgImages applies to
    // the eye and teeth views, and draw shows the rgbOut that iteration filled.
    ++tick;
    move();
    iteration();
    drawBkgImages();
    draw();
    if (minimized)
        showMinimizedFace();
}

void MVMorphProject::move()
{
    // addToProcess runs first, then expressions, frames and rotations move in that order.
    addToProcess();
    moveItem(groupsH);
    moveItem(framesH);
    moveItem(rotatesH);
}

void MVMorphProject::moveItem(std::vector<MVGroupHolder>& pool)
{
    for (auto it = pool.rbegin(); it != pool.rend(); ++it) {
        if (!it->active)
            continue;
        // An ended holder puts the rest face back into rgbOut and sets outputReset, so draw shows
        // it even if no deformation follows.
        if (!it->Move()) {
            it->active = false;
            resetOutputToRestFace();
            outputReset = true;
        }
    }
}

void MVMorphProject::stopExpressions()
{
    // Only expression holders stop; frame and rotation holders keep running.
    for (auto it = groupsH.rbegin(); it != groupsH.rend(); ++it)
        it->active = false;
}

int MVMorphProject::initGH_with_and(std::vector<MVGroupHolder>& pool, const std::shared_ptr<MVGroup>& group, int delay)
{
    if (!group)
        return -1;
    // Takes the first inactive slot; when every slot is active the group is not started and -1
    // comes back.
    for (std::size_t i = 0; i < pool.size(); ++i) {
        if (pool[i].active)
            continue;
        pool[i].Initialize_with_and_and(group, delay, group->Reverse, group->index);
        return static_cast<int>(i);
    }
    return -1;
}

void MVMorphProject::initNewGH_and(const std::shared_ptr<MVGroup>& group, int delay)
{
    if (!group)
        return;
    // Role 0 goes to expressions, roles 1 and 3 to frames, role 2 to rotations; any other role
    // starts nothing.
    switch (group->Role) {
    case 0: {
        int at = initGH_with_and(groupsH, group, delay);
        if (at < 0 || !group->nameBeginsWith("turn"))
            break;
        groupsH[at].isTurn = true;
        // Only the first turn after firstTurnSinceTick was set stops the other turns; later turns
        // in the same span run alongside it.
        if (firstTurnSinceTick) {
            // A new head turn replaces the running ones.
            firstTurnSinceTick = false;
            for (std::size_t i = 0; i < groupsH.size(); ++i) {
                if (static_cast<int>(i) != at && groupsH[i].isTurn)
                    groupsH[i].active = false;
            }
        }
        break;
    }
    case 1:
    case 3:
        // A group naming an eye first stops every running frame group naming the same eye, so each
        // eye runs one animation.
        for (const char* eye : { "rEyeLeft", "rEyeRight" }) {
            if (group->name.find(eye) == std::string::npos)
                continue;
            for (auto& holder : framesH) {
                if (holder.active && holder.group && holder.group->name.find(eye) != std::string::npos)
                    holder.active = false;
            }
        }
        initGH_with_and(framesH, group, delay);
        break;
    case 2:
        initGH_with_and(rotatesH, group, delay);
        break;
    default:
        break;
    }
}

// ---- The deformation ----

void MVMorphProject::calculateOnlyOptimal(const MVMyPoint& anchor, int ss, std::int64_t step, int dx, int dy, int partitionY)
{
    hasCalculations = true;
    // Integer scales: a wider anchor (larger A or B) gives a smaller scale, so distances count for
    // less and the pull reaches further.
    const std::int64_t scaleX = 1000 / anchor.A;
    const std::int64_t scaleY = 1000 / anchor.B;
    // With a partition row and an anchor not marked isAlways, only grid rows on the anchor's side
    // of that row are pulled.
    const bool restricted = partitionY >= 1 && !anchor.isAlways;
    const bool anchorBelow = anchor.Y >= partitionY;
    for (std::size_t r = 0; r < gridY.size(); ++r) {
        const int gy = gridY[r];
        if (restricted && (gy >= partitionY) != anchorBelow)
            continue;
        const std::int64_t ry = std::llabs(static_cast<std::int64_t>(anchor.Y) - gy) * scaleY;
        for (std::size_t c = 0; c < gridX.size(); ++c) {
            const std::int64_t rx = std::llabs(static_cast<std::int64_t>(anchor.X) - gridX[c]) * scaleX;
            // Index into falloffTable from the scaled squared distance: with A and B 100 (scale
            // 10), ss 4 and a node 5 pixels right of the anchor, rx is 50 and i is 4 * 2500 /
            // 10000 = 1.
            const std::int64_t i = ss * (rx * rx + ry * ry) / 10000;
            if (i >= 699 || i < 0)
                continue;
            // Contributions from every anchor and group add up in the node buffers, each sum
            // saturated to 32 bits; iteration zeroes them first.
            const std::int64_t e = step * falloffTable[i];
            const std::size_t node = r * kGridStride + c;
            bufX2[node] = saturate32(bufX2[node] + e * dx);
            bufY2[node] = saturate32(bufY2[node] + e * dy);
        }
    }
}

void MVMorphProject::iteration()
{
    // With nothing moved the region is empty: left and right meet at the centre column and top
    // equals bottom.
    grLeft = grRight = lw / 2;
    grTop = grBot = 240;
    hasCalculations = false;
    lwA = 0;
    if (!m_usable)
        return;

    combineRelativeFrames();
    for (std::size_t r = 0; r < gridY.size(); ++r) {
        // Clears only the rows and columns the grid uses, one column more than gridX holds.
        std::fill_n(bufX2.begin() + static_cast<std::ptrdiff_t>(r * kGridStride), gridX.size() + 1, 0);
        std::fill_n(bufY2.begin() + static_cast<std::ptrdiff_t>(r * kGridStride), gridX.size() + 1, 0);
    }
    for (auto& holder : groupsH) {
        // A holder pulls only while active, once its delay has run out, and when it has a group.
        if (holder.active && holder.delay <= 0 && holder.group)
            pullGroup(holder);
    }
    boundChangedRegion();

    // Height is measured before grTop moves up to the grid row above it.
    const bool tall = grBot - grTop >= 2;
    if (grBot > grTop)
        grTop = getTopFromGrid(grTop);
    if (tall)
        restoreMouth();
    if (hasCalculations) {
        blockCopy();
        if (tall)
            mouthHoleFill();
    }
    // lwA is the width of the changed region and stays 0 when nothing moved; draw uses it to
    // decide whether to redraw.
    lwA = grRight - grLeft;
    if (!hasCalculations)
        lwA = 0;
}

// Frame holders: relative frames move the frames that show the same image.
void MVMorphProject::combineRelativeFrames()
{
    bool anyRelative = false;
    // Relative frames are folded in only when at least one active holder has one.
    for (const auto& holder : framesH)
        anyRelative |= holder.active && holder.frame && holder.frame->Relative;
    for (auto& holder : framesH) {
        if (!holder.active || !holder.frame)
            continue;
        // Cleared every tick so pullFrameViews accumulates from zero.
        holder.frameDX = holder.frameDY = 0;
        // A non-relative holder takes the position of each active relative holder with the same
        // image Id, and that holder's frame is cleared so later passes skip it.
        if (anyRelative && !holder.frame->Relative) {
            for (auto& other : framesH) {
                if (&other == &holder || !other.active || !other.frame || !other.frame->Relative || other.frame->Id != holder.frame->Id)
                    continue;
                holder.frameX = avatar::add32(holder.frameX, other.frameX);
                holder.frameY = avatar::add32(holder.frameY, other.frameY);
                other.frame = nullptr;
            }
        }
        holder.frameX = avatar::add32(holder.frameX, holder.frame->W2);
        holder.frameY = avatar::add32(holder.frameY, holder.frame->H2);
    }
}

// Adds the pull of each anchor of a running group, scaled by its learning, to the grid's
// displacements (and to the eye and teeth views when the group moves them).
void MVMorphProject::pullGroup(const MVGroupHolder& holder)
{
    const MVGroup& group = *holder.group;
    // learn is the group's rate times the holder's learning; below 20 in size it adds nothing, and
    // step is learn / 20 truncated: 30 times 2 is 60, giving step 3.
    const std::int64_t learn = static_cast<std::int64_t>(group.LearnRate) * holder.groupLearn;
    if (learn >= -19 && learn <= 19)
        return;
    const std::int64_t step = learn / 20;
    // -1 turns the partition off, since calculateOnlyOptimal restricts only when partitionY is at
    // least 1.
    const int partitionY = group.partition ? group.partition->Y : -1;
    const std::size_t pairs = std::min(group.anchors.size(), group.targets.size());
    for (std::size_t k = 0; k < pairs; ++k) {
        const MVMyPoint& anchor = group.anchors[k];
        const int dx = group.targets[k].X - anchor.X;
        const int dy = group.targets[k].Y - anchor.Y;
        // Anchors that do not move, and zero widths or Sigma that would divide by zero, are
        // skipped.
        if ((dx == 0 && dy == 0) || anchor.A == 0 || anchor.B == 0 || anchor.Sigma == 0)
            continue;
        // Sigma above 20 gives s 0, so every node gets i 0 and the full falloffTable[0] weight.
        const int s = 20 / anchor.Sigma;
        if (group.MoveImg)
            pullFrameViews(anchor, s, step, dx, dy);
        calculateOnlyOptimal(anchor, s * s, step, dx, dy, partitionY);
    }
}

// The pull moves the eye and teeth views too; both eyes move as one.
void MVMorphProject::pullFrameViews(const MVMyPoint& anchor, int s, std::int64_t step, int dx, int dy)
{
    // Holders 0, 2 and 3 take the pull directly; holder 1 copies holder 0's change, so both eyes
    // move alike.
    for (int h : { 0, 2, 3 }) {
        auto& target = framesH[h];
        if (!target.active || !target.frame)
            continue;
        // Distance is measured to the frame image's centre, X plus W2 and Y plus H2.
        const std::int64_t rx = std::llabs(static_cast<std::int64_t>(anchor.X) - target.frame->X - target.frame->W2) * (1000 / anchor.A);
        const std::int64_t ry = std::llabs(static_cast<std::int64_t>(anchor.Y) - target.frame->Y - target.frame->H2) * (1000 / anchor.B);
        // A frame centred exactly on the anchor is not moved.
        if (rx == 0 && ry == 0)
            continue;
        const std::int64_t i = static_cast<std::int64_t>(s) * s * (rx * rx + ry * ry) / 10000;
        // The cut-off here lets i reach 700.
        if (i < 0 || i > 700)
            continue;
        const std::int64_t e = step * falloffTable[i];
        target.frameDX = saturate32(target.frameDX + e * dx);
        target.frameDY = saturate32(target.frameDY + e * dy);
        if (h == 0) {
            framesH[1].frameDX = saturate32(framesH[1].frameDX + e * dx);
            framesH[1].frameDY = saturate32(framesH[1].frameDY + e * dy);
        }
    }
}

// The region this frame redraws: the face's actual columns from the grid's top to the
// mouth's bottom when anything moved, kept within the face.
void MVMorphProject::boundChangedRegion()
{
    // When anything moved, the region is the actual face columns from the first grid row down to
    // the mouth's bottom.
    if (hasCalculations) {
        grLeft = actualLR[0];
        grRight = actualLR[1];
        grTop = gridY.front();
        grBot = mouthY2;
    }
    grLeft = std::max({ grLeft, actualLR[0], 0 });
    grRight = std::min(grRight, actualLR[1]);
    grTop = std::max(grTop, 0);
    // A bottom at or past kFaceHeightForBounds becomes two rows above it.
    if (grBot >= kFaceHeightForBounds)
        grBot = kFaceHeightForBounds - 2;
    if (grRight >= lw)
        grRight = lw - 2;
    // The mouth size is fixed on the first iteration; restoreMouth uses it from then on.
    if (firstIteration) {
        firstIteration = false;
        lmh = mouthY2 + 1 - mouthY1;
        lmw = mouthX2 + 1 - mouthX1;
    }
}

// Puts the saved mouth back into the output and forgets which pixels were written.
void MVMorphProject::restoreMouth()
{
    // Clearing every flag means mouthHoleFill sees only pixels that this frame's blockCopy wrote.
    std::fill(isCalc.begin(), isCalc.end(), 0);
    for (int r = 0; r < lmh; ++r) {
        for (int c = 0; c < lmw; ++c) {
            if (auto* pixel = outPixel(mouthX1 + c, mouthY1 + r))
                *pixel = mouthRGB[static_cast<std::size_t>(r) * lmw + c];
        }
    }
}

int MVMorphProject::getTopFromGrid(int y) const
{
    int top = 0;
    // Returns the last grid row strictly above y, or 0 when none is: with rows 10, 20, 30, y 25
    // gives 20 and y 10 gives 0.
    for (int row : gridY) {
        if (row >= y)
            break;
        top = row;
    }
    return top;
}

int MVMorphProject::getIndexGrid_with_and(const std::vector<int>& grid, int value)
{
    // Picks the nearer end of the pair that brackets value, the lower on a tie: rows 10, 20, 30
    // give index 1 for 16 and 0 for 15; a value outside every pair gives 0.
    for (std::size_t i = 0; i + 1 < grid.size(); ++i) {
        if (grid[i] <= value && value <= grid[i + 1])
            return static_cast<int>(value - grid[i] <= grid[i + 1] - value ? i : i + 1);
    }
    return 0;
}

void MVMorphProject::copyRun(int y, int x0, int x1, int dx, int dy, int rows, bool flagMouth)
{
    const std::int64_t destX0 = static_cast<std::int64_t>(x0) + dx;
    const std::int64_t destX1 = static_cast<std::int64_t>(x1) + dx;
    const std::int64_t destY = static_cast<std::int64_t>(y) + dy;
    // Any part of the run falling outside a row in either buffer drops the whole run rather than
    // clipping it.
    if (destX0 < 0 || destY < 0 || destX1 >= lw || x0 < 0 || x1 >= lw || x1 < x0)
        return;
    const std::size_t count = static_cast<std::size_t>(x1 - x0) + 1;
    for (int r = 0; r < rows; ++r) {
        const std::int64_t sourceRow = static_cast<std::int64_t>(y) + r;
        const std::int64_t destRow = destY + r;
        // Rows stop at the face's bottom or the output's height; rows = 0 copies nothing.
        if (sourceRow >= faceHeight || destRow >= kOutHeight)
            break;
        const std::size_t from = static_cast<std::size_t>(sourceRow) * lw + x0;
        const std::size_t to = static_cast<std::size_t>(destRow) * lw + static_cast<std::size_t>(destX0);
        if (from + count > rgbIn.size() || to + count > rgbOut.size())
            break;
        std::copy_n(rgbIn.begin() + static_cast<std::ptrdiff_t>(from), count, rgbOut.begin() + static_cast<std::ptrdiff_t>(to));
        // Marks the written pixels so mouthHoleFill leaves them alone.
        if (flagMouth && to + count <= isCalc.size())
            std::fill_n(isCalc.begin() + static_cast<std::ptrdiff_t>(to), count, 1);
    }
}

// Copies the rest face block by block: each grid cell's rows move by its node's
// displacement in whole pixels, and neighbouring nodes with the same displacement are
// copied as one run.
void MVMorphProject::blockCopy()
{
    const bool tall = grBot - grTop >= 2;
    const int columns = static_cast<int>(gridX.size());
    for (std::size_t i = 0; i < gridY.size(); ++i) {
        const int y = gridY[i];
        // Only grid rows from grTop to grBot are copied.
        if (y < grTop)
            continue;
        if (y > grBot)
            break;
        if (y >= static_cast<int>(actSize1.size()) || actSize1[y] == -1)
            continue;
        // A cell covers the rows down to the next grid row; the last grid row has height 0 and
        // copies nothing.
        const int h = i + 1 < gridY.size() ? gridY[i + 1] - y : 0;
        const bool flagMouth = tall && y >= mouthY1 && y <= mouthY2;
        // A row's columns run to its measured right edge or grRight, whichever is further.
        const int xEnd = std::max(actSize2[y], grRight);
        int j = 0;
        // Starts at the last column whose next column still lies left of grLeft.
        while (j + 1 < columns && gridX[j + 1] < grLeft)
            ++j;
        const std::int32_t* rowX = &bufX2[i * kGridStride];
        const std::int32_t* rowY = &bufY2[i * kGridStride];
        int runStart = gridX[j];
        int runDX = rowX[j] >> avatar::kDisplacementShift;
        int runDY = rowY[j] >> avatar::kDisplacementShift;
        int lastX = gridX[j];
        for (++j; j < columns && gridX[j] <= xEnd; ++j) {
            const int x = gridX[j];
            const int ndx = rowX[j] >> avatar::kDisplacementShift;
            const int ndy = rowY[j] >> avatar::kDisplacementShift;
            if (ndx != runDX || ndy != runDY) {
                // The finished run reaches x + 1 while the next starts at x, so the two columns
                // where they meet are copied twice and the later run wins: columns 10, 13, 16 with
                // pixel shifts 0, 0, 2 copy 10 to 17 unshifted, then 16 shifted by 2.
                copyRun(y, runStart, x + 1, runDX, runDY, h, flagMouth);
                runStart = x;
                runDX = ndx;
                runDY = ndy;
            }
            lastX = x;
        }
        copyRun(y, runStart, lastX, runDX, runDY, h, flagMouth);
    }
}

// Pixels of the mouth rows that no block reached take a written neighbour: first the one
// toward the face's centre line, then above, below, and the other side.
void MVMorphProject::mouthHoleFill()
{
    // A neighbour counts only if this frame's blockCopy wrote it and it is not zero.
    auto flagged = [this](int x, int y) {
        if (x < 0 || y < 0 || x >= lw)
            return false;
        std::size_t index = static_cast<std::size_t>(y) * lw + x;
        return index < isCalc.size() && index < rgbOut.size() && isCalc[index] && rgbOut[index] != 0;
    };
    for (int y = mouthY1; y <= mouthY2; ++y) {
        if (y < 0 || y >= static_cast<int>(actSize1.size()) || actSize1[y] < 0)
            continue;
        const int from = std::max(actSize1[y], 2) + 1;
        const int to = std::min(actSize2[y], grRight) - 2;
        for (int x = from; x <= to; ++x) {
            std::uint32_t* pixel = outPixel(x, y);
            // Filled pixels are not flagged, so one fill never feeds the next.
            if (!pixel || isCalc[static_cast<std::size_t>(y) * lw + x])
                continue;
            // Inward is toward the column lw / 2, outward away from it.
            const int inward = x < lw / 2 ? x + 1 : x - 1;
            const int outward = x < lw / 2 ? x - 1 : x + 1;
            const std::pair<int, int> order[] = { { inward, y }, { x, y - 1 }, { x, y + 1 }, { outward, y } };
            for (const auto& [nx, ny] : order) {
                if (!flagged(nx, ny))
                    continue;
                const std::uint32_t value = *outPixel(nx, ny);
                // A side neighbour holding the background colour is passed over; the pixels above
                // and below are taken whatever their colour.
                if (ny == y && value == bkgColor)
                    continue;
                *pixel = value;
                break;
            }
        }
    }
}

// ---- Drawing ----

void MVMorphProject::drawBkgImages()
{
    for (const auto& holder : images) {
        // Fixed layer-1 images sit one pixel left of and one pixel below their holder's position.
        if (holder->fixed && holder->layer == 1 && holder->imageView) {
            Rect frame = holder->imageView->frame();
            frame.origin = Point { holder->X - 1.0, holder->Y + 1.0 };
            holder->imageView->setFrame(frame);
        }
    }
    for (int h = 0; h < 4 && h < static_cast<int>(framesH.size()); ++h) {
        auto& holder = framesH[h];
        if (!holder.active || !holder.frame)
            continue;
        const MVMyFrame& frame = *holder.frame;
        // The displacement that iteration added to frameDX this tick is moved into the frame's
        // position in whole pixels.
        holder.frameX = avatar::add32(holder.frameX, holder.frameDX >> avatar::kDisplacementShift);
        holder.frameY = avatar::add32(holder.frameY, holder.frameDY >> avatar::kDisplacementShift);
        if (holder.group && holder.group->Role == 1 && holder.group->connectX >= 1 && !gridX.empty() && !gridY.empty()) {
            // Follow the face where it is connected (the lower teeth follow the jaw).
            const std::size_t node = static_cast<std::size_t>(getIndexGrid_with_and(gridY, holder.group->connectY)) * kGridStride
                + getIndexGrid_with_and(gridX, holder.group->connectX);
            const int bx = bufX2[node] >> avatar::kDisplacementShift;
            const int by = bufY2[node] >> avatar::kDisplacementShift;
            // Moves halfway from the current position toward the connected node's displacement
            // plus the frame's centre: frameX 110, bx 4 and X + W2 100 give (4 - 110 + 100) >> 1 =
            // -3, so frameX becomes 107.
            holder.frameX = avatar::add32(holder.frameX, (static_cast<std::int64_t>(bx) - holder.frameX + frame.X + frame.W2) >> 1);
            holder.frameY = avatar::add32(holder.frameY, (static_cast<std::int64_t>(by) - holder.frameY + frame.Y + frame.H2) >> 1);
        }
        if (!frame.imageHolder || !frame.imageHolder->imageView)
            continue;
        double x, y;
        // The view's origin is the centre less half the size; eyes add the shared eye offsets, the
        // top teeth shift 5 right and 7 down, and other frames shift 2 up.
        if (h < 2) {
            x = static_cast<double>(holder.frameX) - frame.W2 + eyes_Xoff;
            y = static_cast<double>(holder.frameY) - frame.H2 + eyes_Yoff;
        } else if (holder.group && holder.group->name.find("Teeth_top") != std::string::npos) {
            x = static_cast<double>(holder.frameX) + 5 - frame.W2;
            y = static_cast<double>(holder.frameY) + 7 - frame.H2;
        } else {
            x = static_cast<double>(holder.frameX) - frame.W2;
            y = static_cast<double>(holder.frameY) - 2 - frame.H2;
        }
        auto& view = *frame.imageHolder->imageView;
        Rect placed = view.frame();
        placed.origin = Point { x, y };
        view.setFrame(placed);
    }
}

void MVMorphProject::draw()
{
    // Blinks: the interval range follows the idle speed every frame.
    blinkingSpeed(1);
    const std::int32_t now = nowMillis();
    // Once the time passes BlinkT1 the lid is drawn, if blinking is on, and the next blink time is
    // set a random interval ahead.
    if (now > BlinkT1) {
        if (blinkingON)
            drawBlinking();
        BlinkT1 = avatar::add32(now, getRandomWith_and(blinkingFreqMin, blinkingFreqMax));
        lookingATenabled = false;
    }
    // A head tilt is requested every frame, with a wider intensity range while speaking.
    setHeadTilt_intensity_speed_duration("right", speaking ? getRandomWith_and(55, 195) : getRandomWith_and(0, 95), 1.0, 5000);
    playAU("dummy");
    // A group that ended put the rest face back into the output; show it even when no
    // deformation follows, or the face would keep the ended group's shape.
    if (lwA != 0 || (outputReset && m_usable))
        drawRGB_len_x_y_w_h(0, lw, 0, 0, kOutWidth, kOutHeight);
    // Cleared after every draw, so one ended group causes at most one extra redraw.
    outputReset = false;
}

void MVMorphProject::drawRGB_len_x_y_w_h(int x, int len, int, int, int w, int h)
{
    if (!rgbOutImageView || len <= 0)
        return;
    lastDrawnRect = Rect(x, 0, w, h);
    // At most 270 columns of each row are copied; the rest of the image stays 0, which is
    // transparent.
    constexpr int kShownColumns = 270;
    std::vector<std::uint32_t> words(static_cast<std::size_t>(kOutWidth) * kOutHeight, 0);
    for (int row = 0; row < kOutHeight; ++row) {
        for (int column = 0; column < kShownColumns && column < len; ++column) {
            // Source rows are len words long starting at column x, which matches rgbOut's layout
            // when len is lw.
            const std::size_t from = static_cast<std::size_t>(row) * len + x + column;
            if (from < rgbOut.size())
                words[static_cast<std::size_t>(row) * kOutWidth + column] = rgbOut[from];
        }
    }
    std::vector<std::uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    // Eight bits per channel with premultiplied alpha first, the same layout getRGB reads.
    auto bitmap = BitmapImage::fromARGB32(
        kOutWidth, kOutHeight, PixelFormat { 8, ColorSpace::RGB, AlphaInfo::PremultipliedFirst }, std::move(bytes));
    // When no bitmap can be made the view keeps its previous image.
    if (bitmap)
        rgbOutImageView->setImage(Image::withBitmap(bitmap));
}

void MVMorphProject::drawBlinking()
{
    const BlinkPalette* palette = nullptr;
    if (m_modelName == "ivro" || m_modelName == "ivroNL")
        palette = &kIvroBlink;
    else if (m_modelName == "orvik")
        palette = &kOrvikBlink;
    // Models without a palette never show the lid.
    if (!palette)
        return;
    constexpr int kRow = kOutWidth;
    const std::int64_t left = rectBlinking[0];
    // Columns strictly between rectBlinking[0] and rectBlinking[1] + 15 are painted: 100 and 120
    // give columns 101 to 134.
    const std::int64_t right = static_cast<std::int64_t>(rectBlinking[1]) + 15;
    for (int y = palette->firstRow; y <= palette->lastRow; ++y) {
        for (int x = 0; x < kRow; ++x) {
            // column is x + 1 wrapped at the row length, so the last x tests column 0.
            const std::int64_t column = (x + 1) % kRow;
            if (column > left && column < right)
                paintLidPixel(rgbOut, static_cast<std::int64_t>(y) * kRow + x, *palette);
        }
    }
}
