// Reading the avatar's model file into the engine's objects, and the engine settings
// derived from what was read. The file is read through the bounds-checked record parser;
// what the engine then relies on (the eye and head groups, a face layer that fits the
// output buffer, viseme numbers in range) is checked before anything is kept.

#include "speech/avatar/AvatarFixedPoint.h"
#include "speech/avatar/AvatarModelFile.h"
#include "speech/avatar/MVMorphProject.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"

#include <charconv>

using namespace platform;

namespace {

// The six state groups, in the order that fills stateGroups and groupControlled. Indexes 0 and 1
// are the eyes, whose first frames place the gaze and the blink. Indexes 2 to 5 are copied by
// loadModelGroups with fixed one-step timing.
constexpr const char* kStateGroupNames[] = { "eyeLeft", "eyeRight", "turnUp", "turnDown", "turnRight", "turnLeft" };

// Wraps a message in the Error that loadModel's Result carries back; initWithModelAtPath keeps its
// description as m_loadError.
Error modelError(const std::string& description)
{
    return Error::withDescription(description);
}

// The viseme number of a group named "viseme_<n>_...": nullopt for other names, -1 for a
// malformed number.
std::optional<int> visemeNumber(std::string_view name)
{
    constexpr std::string_view prefix = "viseme_";
    if (!name.starts_with(prefix))
        return std::nullopt;
    std::string_view rest = name.substr(prefix.size());
    // For "viseme_12_open" the rest is "12_open" and the digits are "12". A name with no second
    // underscore, such as "viseme_12", counts as malformed.
    auto end = rest.find('_');
    if (end == std::string_view::npos)
        return -1;
    int number = -1;
    auto digits = rest.substr(0, end);
    // from_chars must use up every digit and land in [0, kVisemeCount). "viseme_1x_a" stops at 'x'
    // and "viseme_-3_a" parses as negative, so both give -1. An empty or overflowing digit run
    // sets an error code and also gives -1.
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || ptr != digits.data() + digits.size() || number < 0 || number >= MVMorphProject::kVisemeCount)
        return -1;
    return number;
}

}

// Reads the raw bytes of the blob at a byte offset in the model file at m_path; a failed read
// comes back in the Result.
Result<Data> MVMorphProject::readFileAt(std::uint32_t offset) const
{
    return avatar::readBlob(m_path, offset);
}

std::shared_ptr<Image> MVMorphProject::readImageAt(std::uint32_t offset, bool whenDrawn) const
{
    auto bytes = readFileAt(offset);
    if (!bytes)
        return nullptr;
    // The bytes are moved into decodeWhenDrawn but passed in place to decode. A failed read or
    // decode gives nullptr, which loadModelImages turns into an empty view.
    auto image = whenDrawn ? Image::decodeWhenDrawn(std::move(*bytes)) : Image::decode(*bytes);
    if (!image)
        return nullptr;
    return *image;
}

std::shared_ptr<Image> MVMorphProject::loadImage(const std::string& name, bool whenDrawn) const
{
    // The offset is found from the model name together with the image name.
    return readImageAt(avatar::imageBlobOffset(m_modelName, name), whenDrawn);
}

// Copies a group's shape and settings into a new group with its own frame objects, so changing the
// copy's frames leaves the original's alone. populate runs before any timing field is copied, so
// it sees only name, points and frames. UnRemove is always false in the copy.
std::shared_ptr<MVGroup> MVMorphProject::cloneGroup(const MVGroup& group)
{
    auto copy = std::make_shared<MVGroup>();
    copy->name = group.name;
    copy->points = group.points;
    for (const auto& frame : group.frames) {
        auto frameCopy = std::make_shared<MVMyFrame>();
        frameCopy->Id = frame->Id;
        frameCopy->X = frame->X;
        frameCopy->Y = frame->Y;
        frameCopy->Delay = frame->Delay;
        frameCopy->Relative = frame->Relative;
        copy->frames.push_back(std::move(frameCopy));
    }
    copy->populate();
    // The copy's saved starting values stay 0: populate above ran on a blank group.
    copy->NIterationOrig = copy->DurationOrig = copy->LearnAccselerationOrig = copy->LearnRateOrig = 0;
    copy->isClear = group.isClear;
    copy->LearnRate = group.LearnRate;
    copy->LearnAccseleration = group.LearnAccseleration;
    copy->NIteration = group.NIteration;
    copy->Role = group.Role;
    copy->Delay = group.Delay;
    copy->Reverse = group.Reverse;
    copy->index = group.index;
    copy->duration = group.duration;
    copy->MoveImg = group.MoveImg;
    copy->UnRemove = false;
    return copy;
}

// Steps run in a fixed order: record, checks, images, groups, scenarios, expressions, settings. A
// bad record or a failed check returns before anything read from the record is stored (iPhonemodel
// and FPS_REFRESH are already set). Expressions look groups up by uuId, so groups must come first.
// deriveModelSettings reads the eye state groups that loadModelGroups fills.
Result<void> MVMorphProject::loadModel()
{
    auto recordBytes = TRY(readFileAt(avatar::kProjectRecordOffset));
    iPhonemodel = DeviceInfo::model();
    log(format("iPhoneModel: %@", iPhonemodel));
    // FPS_REFRESH is the rate timerStart hands to the animation thread.
    FPS_REFRESH = 6.0;

    // The parser reports failure by a flag and the byte offset where it stopped; both go into the
    // error text.
    auto parse = avatar::parseProjectRecord(recordBytes);
    if (!parse.ok)
        return modelError(format("bad project record at byte %d: %@", static_cast<int>(parse.offset), parse.description));
    const avatar::ModelProjectRecord& record = parse.record;
    TRY(checkModelRecord(record));

    projectName = record.projectName;
    auto face = TRY(loadModelImages(record));
    rgbOutImageView = std::make_shared<ImageView>(face);
    avatarView = std::make_shared<ImageView>();
    avatarMainView = View::create();
    neckView = std::make_shared<ImageView>();

    loadModelGroups(record);
    loadModelScenarios(record);
    loadModelExpressions(record);
    // The face's pixel width becomes lw, which deriveModelSettings halves for the gaze centre.
    deriveModelSettings(face->pixelWidth());
    return Ok {};
}

// What the engine needs of a model, checked before anything is kept.
Result<void> MVMorphProject::checkModelRecord(const avatar::ModelProjectRecord& record)
{
    // Counts the layer-2 images. Any count above zero passes, and loadModelImages keeps the last
    // of them as the face.
    int faceLayers = 0;
    for (const auto& image : record.images)
        faceLayers += image.layer == 2;
    if (!faceLayers)
        return modelError("the model has no face layer");
    // Each state group must exist under its exact name. Only the two eye groups also need a frame,
    // because deriveModelSettings reads their first frames.
    for (const char* name : kStateGroupNames) {
        auto it = std::find_if(record.groups.begin(), record.groups.end(), [&](const auto& g) { return g.name == name; });
        if (it == record.groups.end())
            return modelError(format("the model has no group %@", std::string(name)));
        if ((std::string_view(name) == "eyeLeft" || std::string_view(name) == "eyeRight") && it->frames.empty())
            return modelError(format("the group %@ has no frame", std::string(name)));
    }
    for (const auto& group : record.groups) {
        // Names that are not viseme names give nullopt, which reads as 0 and passes. Only a
        // "viseme_" name with a malformed or out-of-range number fails.
        if (visemeNumber(group.name).value_or(0) < 0)
            return modelError(format("the group %@ has no viseme number from 0 to 22", group.name));
    }
    return Ok {};
}

// The model's pictures, each in a view; the face, which must fit the output.
Result<std::shared_ptr<const Image>> MVMorphProject::loadModelImages(const avatar::ModelProjectRecord& record)
{
    // Cleared first, so a second load keeps no holder or face from the previous model.
    images.clear();
    faceImageHolder = nullptr;
    for (const auto& imageRecord : record.images) {
        auto holder = std::make_shared<MVImageHolder>();
        holder->layer = imageRecord.layer;
        holder->name = imageRecord.name;
        holder->Id = imageRecord.Id;
        holder->X = imageRecord.X;
        holder->Y = imageRecord.Y;
        holder->fixed = imageRecord.fixed;
        // The engine works on the face's pixels; the other layers are only shown.
        auto picture = loadImage(holder->name, holder->layer != 2);
        // An unreadable picture still gets an empty view. images therefore keeps one holder per
        // record entry, in record order, and the positions addSubviewTo_x_y picks by stay aligned
        // with the record.
        holder->imageView = picture ? std::make_shared<ImageView>(std::shared_ptr<const Image>(picture)) : std::make_shared<ImageView>();
        if (holder->layer == 2)
            faceImageHolder = holder;
        images.push_back(std::move(holder));
    }
    auto face = faceImage();
    // A null face fails the load; the holders built above stay in images.
    if (!face)
        return modelError("the face image cannot be read");
    // Either side larger than the output size fails; a face exactly kOutWidth by kOutHeight
    // passes.
    if (face->pixelWidth() > kOutWidth || face->pixelHeight() > kOutHeight)
        return modelError(format(
            "the face image of %d x %d pixels is larger than %d x %d", face->pixelWidth(), face->pixelHeight(), kOutWidth, kOutHeight));
    return face;
}

// Builds one group per record in file order, so a group's index equals its record position. A
// group named after a state gets a modified copy in stateGroups and the original in
// groupControlled. A slot with no matching name would stay nullptr, but checkModelRecord has
// required all six.
void MVMorphProject::loadModelGroups(const avatar::ModelProjectRecord& record)
{
    // makeModelGroup claims a viseme slot only while it is still below 0, so resetting to -1 here
    // lets the first group of each viseme win.
    visemeIndex.fill(-1);
    groups.clear();
    stateGroups.assign(6, nullptr);
    groupControlled.assign(6, nullptr);
    for (std::size_t i = 0; i < record.groups.size(); ++i) {
        auto group = makeModelGroup(record.groups[i], static_cast<int>(i));
        for (std::size_t s = 0; s < 6; ++s) {
            if (group->name != kStateGroupNames[s])
                continue;
            auto copy = cloneGroup(*group);
            // Head-turn copies (indexes 2 to 5) play one iteration with no rate, no duration and
            // no reverse, and are marked as state groups. Eye copies keep the timing they were
            // cloned with.
            if (s >= 2) {
                copy->NIteration = 1;
                copy->LearnRate = 0;
                copy->duration = 0;
                copy->LearnAccseleration = 1;
                copy->Reverse = false;
                copy->isStateGroup = true;
            }
            // The last group of a name wins, as the lists are filled in file order.
            stateGroups[s] = copy;
            groupControlled[s] = group;
        }
        groups.push_back(std::move(group));
    }
}

// The group of the record at `index`; the first group of each viseme becomes that
// viseme's, with the short timing visemes play with.
std::shared_ptr<MVGroup> MVMorphProject::makeModelGroup(const avatar::ModelGroupRecord& source, int index)
{
    auto group = std::make_shared<MVGroup>();
    group->uuId = source.uuId;
    group->name = source.name;
    // -1 marks a group that plays no viseme, including the second and later groups sharing a
    // viseme number.
    group->visemeIndex = -1;
    bool firstOfViseme = false;
    // checkModelRecord has already rejected malformed numbers, so a number present here indexes
    // the table.
    if (auto number = visemeNumber(source.name); number && visemeIndex[*number] < 0) {
        visemeIndex[*number] = index;
        group->visemeIndex = *number;
        firstOfViseme = true;
    }
    group->Role = source.Role;
    // The source rate is folded into the acceleration through mul32, and LearnRate is then fixed
    // at 1.
    group->LearnAccseleration = avatar::mul32(source.LearnAccseleration, source.LearnRate);
    group->LearnRate = 1;
    group->NIteration = source.NIteration;
    // Integer division: a source duration of 100 becomes 33.
    group->duration = source.duration / 3;
    if (firstOfViseme) {
        group->duration = 55;
        group->NIteration = 6;
        // Example: source NIteration 7 and acceleration 900 give 7 / 2 = 3, then 3 * 900 / 9 =
        // 300. The product is formed in 64 bits before saturate32. PlayVisemes_with later replaces
        // this value with NIteration * level * 9, here 6 * level * 9.
        group->LearnAccseleration = avatar::saturate32(static_cast<std::int64_t>(source.NIteration / 2) * group->LearnAccseleration / 9);
    }
    group->Reverse = source.Reverse;
    group->UnRemove = source.UnRemove;
    group->MoveImg = source.MoveImg;
    group->connectX = source.connectX;
    group->connectY = source.connectY;
    group->Delay = source.Delay;
    group->index = index;
    group->speedAnim = 1;
    for (const auto& point : source.points)
        group->points.push_back(MVMyPoint { point.X, point.Y, point.Role, point.A, point.B, point.Sigma, point.isAlways });
    for (const auto& frameRecord : source.frames) {
        auto frame = std::make_shared<MVMyFrame>();
        frame->X = frameRecord.X;
        frame->Y = frameRecord.Y;
        frame->Id = frameRecord.Id;
        frame->Delay = frameRecord.Delay;
        frame->Relative = frameRecord.Relative;
        group->frames.push_back(std::move(frame));
    }
    group->populate();
    return group;
}

// Each scenario's entries are split into three parallel vectors whose common length is kgroup.
// With several scenarios named "FollowingCursor" or "RandomScn" the last one is kept; with none,
// that member stays null.
void MVMorphProject::loadModelScenarios(const avatar::ModelProjectRecord& record)
{
    scenarious.clear();
    scenarioFollowingCursor = nullptr;
    RandomScn = nullptr;
    for (const auto& source : record.scenarios) {
        auto scenario = std::make_shared<MVScenario>();
        scenario->name = source.name;
        scenario->UUID = source.UUID;
        scenario->MinTime = source.MinTime;
        scenario->kgroup = static_cast<int>(source.entries.size());
        for (const auto& entry : source.entries) {
            scenario->uuId.push_back(entry.uuId);
            scenario->grouptype.push_back(entry.grouptype);
            scenario->delay.push_back(entry.delay);
        }
        if (scenario->name == "FollowingCursor")
            scenarioFollowingCursor = scenario;
        if (scenario->name == "RandomScn")
            RandomScn = scenario;
        scenarious.push_back(std::move(scenario));
    }
}

void MVMorphProject::loadModelExpressions(const avatar::ModelProjectRecord& record)
{
    expressions.clear();
    for (const auto& source : record.expressions) {
        auto expression = std::make_shared<MVExpression>();
        expression->name = source.name;
        expression->uuId = source.uuId;
        // kgr is overwritten for each expression, so afterwards it holds the last expression's
        // count. That count includes uuIds matching no group, while index holds only those found,
        // so the two can differ.
        kgr = static_cast<int>(source.groups.size());
        for (auto uuId : source.groups) {
            // The first group with a matching uuId is used, stored as its position in groups,
            // which equals its record index.
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g->uuId == uuId; });
            if (it != groups.end())
                expression->index.push_back(static_cast<int>(it - groups.begin()));
        }
        expressions.push_back(std::move(expression));
    }
}

// The background colour, the gaze's rest place and the blink's place, from the model read.
void MVMorphProject::deriveModelSettings(int faceWidth)
{
    // Only a model whose project name equals the name it was loaded under gets the light
    // background; any other gets black.
    if (projectName == m_modelName)
        rgbBkg = { 237, 240, 245 };
    else
        rgbBkg = { 0, 0, 0 };
    // Packed with alpha 0xFF on top, then red, green, blue: {237, 240, 245} gives 0xFFEDF0F5.
    bkgColor = 0xFF000000u + static_cast<std::uint32_t>(rgbBkg[0]) * 65536u + static_cast<std::uint32_t>(rgbBkg[1]) * 256u
        + static_cast<std::uint32_t>(rgbBkg[2]);

    // Both eye state groups exist and have a first frame, because checkModelRecord required them.
    const auto& leftEye = *stateGroups[0]->frames.front();
    const auto& rightEye = *stateGroups[1]->frames.front();
    lw = faceWidth;
    lh = kFaceHeightForBounds;
    // Integer halving: a face 360 pixels wide puts the gaze centre x at 180.
    xce = lw / 2;
    yce = avatar::add32(leftEye.Y, 10);
    // Every gaze and random target starts at the rest point (xce, yce).
    randomGazeX = randomGazeEyeX = rndPoint_x = rndPointEye_x = xce;
    randomGazeY = randomGazeEyeY = rndPoint_y = rndPointEye_y = yce;
    randomGazeD = 20;

    blinking = findGroup("blinking");
    // The blink rectangle is built from the two eyes' first frames: left eye X, right eye X plus
    // 42, and the left eye's Y twice.
    rectBlinking = { leftEye.X, avatar::add32(rightEye.X, 42), leftEye.Y, leftEye.Y };
    recenter(false);
}
