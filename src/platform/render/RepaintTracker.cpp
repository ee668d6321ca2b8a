#include "platform/render/RepaintTracker.h"

#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextMeasure.h"
#include "platform/render/SubtreePictureCache.h"
#include "platform/render/TextInputGeometry.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <typeinfo>

namespace platform {

namespace {

constexpr double kMinimumVisibleAlpha = 0.01;
// Antialiased edges and carets reach a little past a view's bounds.
constexpr double kEdgeAllowance = 2;

// Mixes what is added a 64-bit word at a time: the walk fingerprints every view on every
// turn of the loop, where a byte at a time cost more than all the rest of the walk.
class Fingerprint {
public:
    void add(std::uint64_t value)
    {
        m_value = (m_value ^ value) * 0x9E3779B97F4A7C15ull;
        m_value ^= m_value >> 29;
    }
    void add(const void* bytes, std::size_t length)
    {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (; length >= 8; p += 8, length -= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            add(word);
        }
        if (length > 0) {
            std::uint64_t tail = 0;
            std::memcpy(&tail, p, length);
            add(tail ^ (std::uint64_t(length) << 56));
        }
    }
    void add(double value)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        add(bits);
    }
    void add(bool value) { add(std::uint64_t(value)); }
    void add(const void* pointer) { add(std::uint64_t(reinterpret_cast<std::uintptr_t>(pointer))); }
    void add(std::string_view text)
    {
        add(std::uint64_t(text.size()));
        add(text.data(), text.size());
    }
    void add(const Rect& rect)
    {
        add(rect.origin.x);
        add(rect.origin.y);
        add(rect.size.width);
        add(rect.size.height);
    }
    void add(Size size)
    {
        add(size.width);
        add(size.height);
    }
    void add(const AffineTransform& t)
    {
        for (double v : { t.a, t.b, t.c, t.d, t.tx, t.ty })
            add(v);
    }
    void add(const Color& color)
    {
        add(std::uint64_t(color.space()));
        for (double v : { color.red(), color.green(), color.blue(), color.alpha() })
            add(v);
    }
    void add(const std::optional<Color>& color)
    {
        add(color.has_value());
        if (color)
            add(*color);
    }
    void add(const Font& font)
    {
        add(std::string_view(font.name()));
        add(font.pointSize());
    }
    void add(TextRange range)
    {
        add(std::uint64_t(range.location));
        add(std::uint64_t(range.length));
    }
    std::uint64_t value() const { return m_value; }

private:
    std::uint64_t m_value { 14695981039346656037ull };
};

// How a sublayer sits in its superlayer: by its frame's centre and its transform.
AffineTransform sublayerPlacement(const Layer& layer)
{
    const Rect frame = layer.frame();
    return AffineTransform::makeTranslation(-frame.width() / 2, -frame.height() / 2)
        .concat(layer.affineTransform())
        .concat(AffineTransform::makeTranslation(frame.midX(), frame.midY()));
}

// A layer that clips its content to a mask or to rounded corners rather than to a rectangle.
bool clipsToAShape(const Layer& layer)
{
    return layer.mask() || (layer.masksToBounds() && layer.cornerRadius() > 0);
}

double shadowReach(const Layer& layer)
{
    if (!layer.shadowColor() || layer.shadowOpacity() <= 0)
        return 0;
    return layer.shadowRadius() * 2 + std::max(std::abs(layer.shadowOffset().width), std::abs(layer.shadowOffset().height)) + 1;
}

// A layer's look (its sublayers included) and the box its sublayers reach, in its
// own coordinates. `redisplay` is set when one of them asked to be displayed again, and
// `requests` adds up how often they were ever asked.
void addLayerLook(Fingerprint& print, const Layer& layer, bool sublayerOnly, Rect& reach, bool& redisplay, std::uint64_t& requests)
{
    requests += layer.displayRequests();
    if (sublayerOnly) {
        print.add(layer.frame());
        print.add(layer.affineTransform());
        print.add(layer.zPosition());
        print.add(layer.isHidden());
        print.add(layer.opacity());
        if (layer.needsDisplay())
            redisplay = true;
    }
    print.add(layer.backgroundColor());
    print.add(layer.cornerRadius());
    print.add(layer.masksToBounds());
    print.add(layer.borderWidth());
    print.add(layer.borderColor());
    print.add(layer.shadowColor());
    print.add(layer.shadowOffset());
    print.add(layer.shadowOpacity());
    print.add(layer.shadowRadius());
    print.add(static_cast<const void*>(layer.contents().get()));
    if (const auto& mask = layer.mask()) {
        print.add(static_cast<const void*>(mask.get()));
        print.add(mask->frame());
        print.add(static_cast<const void*>(mask->contents().get()));
        if (mask->needsDisplay())
            redisplay = true;
        requests += mask->displayRequests();
    }
    print.add(std::uint64_t(layer.sublayers().size()));
    for (const auto& sublayer : layer.sublayersInDrawingOrder()) {
        Rect inner = sublayer->bounds().insetBy(-shadowReach(*sublayer), -shadowReach(*sublayer));
        addLayerLook(print, *sublayer, true, inner, redisplay, requests);
        if (!sublayer->isHidden())
            reach = reach.united(sublayerPlacement(*sublayer).apply(inner));
    }
}

// What the view itself shows, as the renderer draws it; `textSize` is the point size of
// text it draws (text may reach past the bounds).
void addOwnContent(Fingerprint& print, const View& view, double& textSize, Rect& extent)
{
    if (auto* imageView = dynamic_cast<const ImageView*>(&view)) {
        print.add(static_cast<const void*>(imageView->image().get()));
        print.add(static_cast<const void*>(imageView->highlightedImage().get()));
        print.add(imageView->isHighlighted());
        print.add(std::uint64_t(imageView->contentMode()));
        // A picture larger than the view reaches past it unless the view clips.
        const auto& shown = imageView->shownImage();
        if (shown && !view.clipsToBounds())
            extent = extent.united(ViewRenderer::pictureRect(*imageView, *shown));
    } else if (auto* label = dynamic_cast<const Label*>(&view)) {
        print.add(std::string_view(label->text()));
        print.add(label->font());
        print.add(label->textColor());
        print.add(std::uint64_t(label->textAlignment()));
        print.add(std::uint64_t(label->numberOfLines()));
        print.add(std::uint64_t(label->lineBreakMode()));
        print.add(label->isEnabled());
        print.add(label->shadowColor());
        print.add(label->shadowOffset());
        print.add(label->adjustsFontSizeToFitWidth());
        print.add(label->minimumFontSize());
        if (!label->text().empty())
            textSize = label->font().pointSize();
        if (label->shadowColor())
            extent = extent.united(extent.offsetBy(label->shadowOffset().width, label->shadowOffset().height));
    } else if (auto* field = dynamic_cast<const TextField*>(&view)) {
        print.add(std::string_view(field->text()));
        print.add(std::string_view(field->placeholder()));
        print.add(field->isSecureTextEntry());
        print.add(field->font());
        print.add(field->textColor());
        print.add(std::uint64_t(field->textAlignment()));
        print.add(std::uint64_t(field->borderStyle()));
        print.add(field->isFirstResponder());
        print.add(field->selectedRange());
        textSize = field->font().pointSize();
    } else if (auto* textView = dynamic_cast<const TextView*>(&view)) {
        // Its text and selection are fingerprinted apart (see textPrintOf).
        print.add(textView->font());
        print.add(textView->textColor());
        print.add(std::uint64_t(textView->textAlignment()));
        print.add(textView->isFirstResponder());
        textSize = textView->font().pointSize();
        // The text runs on below the bounds (the scrolled content).
        const Size content = textView->contentSize();
        extent = extent.united(Rect(0, 0, std::max(content.width, extent.width()), content.height + textSize));
    } else if (auto* button = dynamic_cast<const Button*>(&view)) {
        print.add(static_cast<const void*>(button->currentBackgroundImage().get()));
    }
}

// A rectangle placed by a transform; the usual plain move without the four corners' bounds.
Rect placedRect(const AffineTransform& transform, const Rect& rect)
{
    if (transform.a == 1 && transform.b == 0 && transform.c == 0 && transform.d == 1 && rect.size.width >= 0 && rect.size.height >= 0)
        return rect.offsetBy(transform.tx, transform.ty);
    return transform.apply(rect);
}

// A plain view with nothing of its own to paint: no background, contents, sublayers,
// border or shadow (a clear curtain, a box that only holds others).
bool paintsNothingOfItsOwn(const View& view)
{
    if (typeid(view) != typeid(View) || view.hasCustomDrawing())
        return false;
    const Layer& look = view.layer();
    const bool background = look.backgroundColor() && look.backgroundColor()->alpha() > 0;
    const bool border = look.borderWidth() > 0 && look.borderColor();
    return !background && !border && !look.contents() && look.sublayers().empty() && shadowReach(look) <= 0;
}

}

// A text view's text and selection; zero for every other view, and for a text view that
// draws on its own as well (its drawing may follow them anywhere).
std::uint64_t textPrintOf(const View& view)
{
    auto* textView = dynamic_cast<const TextView*>(&view);
    if (!textView || view.hasCustomDrawing())
        return 0;
    Fingerprint print;
    print.add(textView->textRevision());
    print.add(textView->selectedRange());
    // Never zero: zero stands for "no text of its own".
    return print.value() | 1;
}

// The window area of a text view's lines between two window heights, across its box.
Rect linesBetween(const RepaintTracker::Record& record, double top, double bottom)
{
    return Rect(record.box.minX(), top, record.box.width(), bottom - top).intersection(record.box);
}

// Where an edit of a text view changed its picture, in the window: the span of its lines
// that the view says its text and selection changed since the snapshot (down to the view's
// bottom when the text below moved). Null when it cannot be told.
std::optional<Rect> changedTextArea(const TextView& view, const RepaintTracker::Record& record, const RepaintTracker::TextSnapshot& before)
{
    auto placement = textinput::placementFor(view);
    auto span = view.textChangedSince(before.revision);
    if (!placement || !span)
        return std::nullopt;
    const double line = view.font().lineHeight();
    const Rect probe = view.convertRectToView(Rect(0, 0, 1, 1), nullptr);
    if (probe.width() != 1 || probe.height() != 1)
        return std::nullopt; // scaled or turned: the whole box
    // Content coordinates to the window's, by the view's own conversion (its scroll offset
    // and place).
    auto windowY = [&](double contentY) { return view.convertPointToView({ 0, contentY + placement->origin.y }, nullptr).y; };
    // A shorter word may re-wrap onto the line before.
    const double top = span->first - line;
    const double bottom = span->second;
    // Glyphs and the caret stand a little out of their lines.
    const double margin = line / 2 + kEdgeAllowance;
    const double windowTop = windowY(top) - margin;
    const double windowBottom = bottom >= 1e300 ? record.box.maxY() : windowY(bottom) + margin;
    return linesBetween(record, windowTop, windowBottom);
}

struct RepaintTracker::Walk {
    const NativePredicate& isNative;
    const NativePredicate& isLeftOut;
    std::unordered_map<const View*, Record>& records;
    std::vector<NativeView>& natives;
    std::vector<Cover>& covers;
    std::vector<const View*> redisplayed;
    std::uint32_t layer { 0 };
    std::uint32_t order { 0 };

    // An image view whose picture fills the area it is drawn in with nothing of what lies
    // below showing through, when the picture turns out opaque: at full alpha, placed by
    // a translation alone, clipped by rectangles alone (`plainClip`: no ancestor clips to
    // a mask or rounded corners), no shadow, no stretched caps.
    void noteCover(const View& view, const Record& record, const AffineTransform& toWindow, const Rect& clip, const Rect& frameInWindow)
    {
        const auto* imageView = dynamic_cast<const ImageView*>(&view);
        if (!imageView)
            return;
        const auto& picture = imageView->shownImage();
        if (!picture || picture->leftCapWidth() != 0 || picture->topCapHeight() != 0)
            return;
        const Layer& look = view.layer();
        if (clipsToAShape(look) || shadowReach(look) > 0)
            return;
        if (toWindow.a != 1 || toWindow.b != 0 || toWindow.c != 0 || toWindow.d != 1)
            return;
        const Rect area = toWindow.apply(ViewRenderer::pictureRect(*imageView, *picture)).intersection(frameInWindow).intersection(clip);
        if (!area.isEmpty())
            covers.push_back({ record.order, record.ownLayer, area, picture });
    }

    // Sets `subtree` to the view's subtree box (empty when it paints nothing) and returns its
    // record, null when the view is not shown. Each view is looked at once, and its subtree's local print is
    // made from its subviews' prints: the walk stays linear in the number of views.
    const Record* visit(View& view, const AffineTransform& toWindow, const Rect& clip, bool plainClip, double alpha, const View* parent,
        const View* below, Rect& subtree)
    {
        subtree = {};
        if (view.isHidden() || view.alpha() < kMinimumVisibleAlpha || (isLeftOut && isLeftOut(view)))
            return nullptr;
        alpha *= view.alpha();
        const Rect bounds = view.bounds();

        // What the view paints, wherever it is.
        Fingerprint look;
        look.add(bounds);
        look.add(view.alpha());
        look.add(view.hasCustomDrawing());
        Rect extent = bounds;
        bool redisplay = view.needsDisplay();
        std::uint64_t displayRequests = 0;
        addLayerLook(look, view.layer(), false, extent, redisplay, displayRequests);
        double textSize = 0;
        addOwnContent(look, view, textSize, extent);
        if (textSize > 0) {
            // Glyphs overhang, and a first line taller than the view runs on below it.
            extent = extent.united(
                Rect(bounds.minX() - textSize, bounds.minY(), bounds.width() + 2 * textSize, std::max(bounds.height(), 1.6 * textSize)));
        }
        // A view that clips draws its contents, sublayers and own content inside its bounds
        // (only its shadow reaches out): a text view's scrolled text runs on far below them.
        if (view.clipsToBounds())
            extent = bounds;
        const double shadow = shadowReach(view.layer());
        extent = extent.insetBy(-shadow - kEdgeAllowance, -shadow - kEdgeAllowance);
        if (paintsNothingOfItsOwn(view))
            extent = {};

        Fingerprint print;
        print.add(toWindow);
        print.add(clip);
        print.add(alpha);
        // Its place among its siblings: what it paints over changes when the one below it does.
        print.add(static_cast<const void*>(parent));
        print.add(static_cast<const void*>(below));
        print.add(look.value());

        // Filled in place: a record's address holds while others are added.
        Record& record = records[&view];
        record = {};
        record.fingerprint = print.value();
        record.textPrint = textPrintOf(view);
        record.box = extent.isEmpty() ? Rect() : placedRect(toWindow, extent).intersection(clip);
        record.ownLayer = layer;
        record.order = order++;
        record.rasterized = view.layer().shouldRasterize();
        if (redisplay)
            redisplayed.push_back(&view);

        const Rect frameInWindow = placedRect(toWindow, bounds);
        if (isNative(view)) {
            const Rect visible = frameInWindow.intersection(clip);
            record.native = true;
            if (!visible.isEmpty()) {
                natives.push_back({ view.sharedAs<View>(), frameInWindow, visible, alpha });
                ++layer;
            }
        }

        if (!record.native && plainClip && alpha == 1) {
            noteCover(view, record, toWindow, clip, frameInWindow);
            if (toWindow.a == 1 && toWindow.b == 0 && toWindow.c == 0 && toWindow.d == 1)
                record.plainBounds = frameInWindow.intersection(clip);
        }

        Fingerprint local;
        local.add(look.value());
        local.add(record.textPrint);
        local.add(record.native);
        // Redrawn on request: no earlier picture of it holds.
        local.add(displayRequests);

        const Rect childClip = view.clipsToBounds() ? clip.intersection(frameInWindow) : clip;
        const bool childPlainClip = plainClip && !clipsToAShape(view.layer());
        subtree = record.box;
        Rect children;
        const auto& subviews = view.subviews();
        for (std::size_t i = 0; i < subviews.size(); ++i) {
            View& child = *subviews[i];
            const Rect childBounds = child.bounds();
            const Point center = child.center();
            const AffineTransform childToParent = AffineTransform::makeTranslation(
                -childBounds.minX() - childBounds.width() / 2, -childBounds.minY() - childBounds.height() / 2)
                                                      .concat(child.transform())
                                                      .concat(AffineTransform::makeTranslation(center.x, center.y));
            Rect childSubtree;
            const Record* shown = visit(child, childToParent.concat(toWindow), childClip, childPlainClip, alpha, &view,
                i ? subviews[i - 1].get() : nullptr, childSubtree);
            subtree = subtree.united(childSubtree);
            if (shown && !shown->localExtent.isEmpty()) {
                local.add(static_cast<const void*>(&child));
                local.add(childToParent);
                local.add(shown->localPrint);
                children = children.united(placedRect(childToParent, shown->localExtent));
            }
        }
        if (view.clipsToBounds())
            children = children.intersection(bounds);
        record.localPrint = local.value();
        record.localExtent = extent.united(children);
        record.subtreeBox = subtree;
        record.subtreeEnd = order;
        record.endLayer = layer;
        return &record;
    }
};

namespace {

class LayerPlan final : public ViewRenderer::PaintPlan {
public:
    LayerPlan(const std::unordered_map<const View*, RepaintTracker::Record>& records, const std::vector<RepaintTracker::Cover>& covers,
        std::uint32_t layer, Rect area, double scale, SubtreePictureCache* pictures)
        : m_records(records),
          m_covers(covers),
          m_layer(layer),
          m_area(area),
          m_scale(scale),
          m_pictures(pictures)
    {
    }

    // All that a subtree paints in the layer, wherever it lies: what a kept picture of
    // `outer` holds. Its rasterized descendants (a panel's icons) are copied into it from
    // their own pictures.
    static LayerPlan wholeSubtree(const LayerPlan& plan, const View& outer)
    {
        LayerPlan whole(plan.m_records, plan.m_covers, plan.m_layer, {}, plan.m_scale, plan.m_pictures);
        whole.m_everywhere = true;
        whole.m_outer = &outer;
        return whole;
    }

    bool skipsSubtree(const View& view) const override
    {
        auto it = m_records.find(&view);
        if (it == m_records.end())
            return true;
        const auto& record = it->second;
        if (m_layer < record.ownLayer || m_layer > record.endLayer)
            return true;
        return !m_everywhere && (!record.subtreeBox.intersects(m_area) || coveredLater(record));
    }
    bool paintsOwnContent(const View& view) const override
    {
        auto it = m_records.find(&view);
        return it != m_records.end() && !it->second.native && it->second.ownLayer == m_layer
            && (m_everywhere || it->second.box.intersects(m_area));
    }
    bool paintsBorder(const View& view) const override
    {
        auto it = m_records.find(&view);
        return it != m_records.end() && it->second.endLayer == m_layer && (m_everywhere || it->second.box.intersects(m_area));
    }
    bool drewSubtree(View& view, GraphicsContext& context) const override
    {
        if (!m_pictures)
            return false;
        auto it = m_records.find(&view);
        if (it == m_records.end() || it->second.native || it->second.order == 0)
            return false;
        const auto& record = it->second;
        // Inside a picture being made, only the rasterized views below it keep their own.
        if (m_outer && (m_outer == &view || !record.rasterized))
            return false;
        return m_pictures->draw(view, record, m_layer, m_scale, record.moved || record.rasterized, context, [&](GraphicsContext& into) {
            const LayerPlan whole = wholeSubtree(*this, view);
            ViewRenderer::renderInContext(view, into, &whole);
        });
    }

private:
    // Whether every pixel the subtree paints here lies whole inside an opaque picture that
    // paints after the subtree in this layer. Pixels count in the context painted into,
    // whose origin is the area's: a pixel the picture only partly covers does not count.
    bool coveredLater(const RepaintTracker::Record& record) const
    {
        if (m_scale <= 0 || record.ownLayer != m_layer || record.endLayer != m_layer)
            return false;
        const Rect painted = record.subtreeBox.intersection(m_area);
        auto pixel = [this](double at, double origin) { return (at - origin) * m_scale; };
        for (const auto& cover : m_covers) {
            if (cover.layer != m_layer || cover.order < record.subtreeEnd)
                continue;
            const Rect& area = cover.area;
            const bool inside = std::floor(pixel(painted.minX(), m_area.minX())) >= std::ceil(pixel(area.minX(), m_area.minX()))
                && std::floor(pixel(painted.minY(), m_area.minY())) >= std::ceil(pixel(area.minY(), m_area.minY()))
                && std::ceil(pixel(painted.maxX(), m_area.minX())) <= std::floor(pixel(area.maxX(), m_area.minX()))
                && std::ceil(pixel(painted.maxY(), m_area.minY())) <= std::floor(pixel(area.maxY(), m_area.minY()));
            // Checked last: it decodes the picture, which this painting draws anyway.
            if (inside && (!cover.picture || cover.picture->isOpaque()))
                return true;
        }
        return false;
    }

    const std::unordered_map<const View*, RepaintTracker::Record>& m_records;
    const std::vector<RepaintTracker::Cover>& m_covers;
    std::uint32_t m_layer;
    Rect m_area;
    double m_scale;
    SubtreePictureCache* m_pictures;
    bool m_everywhere { false };
    // The view whose picture this plan paints, when it paints one.
    const View* m_outer { nullptr };
};

void markDirty(RepaintTracker::Changes& changes, const RepaintTracker::Record& record, const Rect& area)
{
    if (area.isEmpty())
        return;
    for (std::uint32_t layer : { record.ownLayer, record.endLayer }) {
        if (changes.dirty.size() <= layer)
            changes.dirty.resize(layer + 1);
        auto& list = changes.dirty[layer];
        if (list.empty() || !(list.back() == area))
            list.push_back(area);
        if (record.ownLayer == record.endLayer)
            break;
    }
}

void markDirty(RepaintTracker::Changes& changes, const RepaintTracker::Record& record)
{
    markDirty(changes, record, record.box);
}

}

RepaintTracker::Changes RepaintTracker::update(View& root, const NativePredicate& isNative, const NativePredicate& isLeftOut)
{
    std::unordered_map<const View*, Record> records;
    records.reserve(m_records.size());
    std::vector<NativeView> natives;
    std::vector<Cover> covers;
    Walk walk { isNative, isLeftOut, records, natives, covers, {}, 0, 0 };
    const Rect bounds = root.bounds();
    // The whole plane: a window does not clip what its views paint outside it.
    const Rect everywhere(-1e7, -1e7, 2e7, 2e7);
    Rect rootSubtree;
    walk.visit(root, AffineTransform::makeTranslation(-bounds.minX(), -bounds.minY()), everywhere, true, 1, nullptr, nullptr, rootSubtree);

    Changes changes;
    changes.dirty.resize(natives.size() + 1);
    bool sameNatives = !m_fresh && natives.size() == m_natives.size();
    for (std::size_t i = 0; sameNatives && i < natives.size(); ++i)
        sameNatives = natives[i].view.lock() == m_natives[i].view.lock();
    changes.layersChanged = !sameNatives;

    if (!changes.layersChanged) {
        for (auto& [view, record] : records) {
            auto before = m_records.find(view);
            if (before == m_records.end()) {
                markDirty(changes, record);
                continue;
            }
            const Record& old = before->second;
            record.moved = old.localPrint == record.localPrint && old.fingerprint != record.fingerprint;
            if (old.fingerprint != record.fingerprint || !(old.box == record.box) || old.ownLayer != record.ownLayer
                || old.endLayer != record.endLayer || (old.textPrint == 0) != (record.textPrint == 0)) {
                markDirty(changes, old);
                markDirty(changes, record);
            } else if (old.textPrint != record.textPrint) {
                // Only its text or selection changed: the lines they touched.
                auto snapshot = m_texts.find(view);
                auto area = snapshot == m_texts.end() ? std::nullopt
                                                      : changedTextArea(static_cast<const TextView&>(*view), record, snapshot->second);
                markDirty(changes, record, area ? *area : record.box);
            }
        }
        for (const auto& [view, old] : m_records) {
            if (!records.count(view))
                markDirty(changes, old);
        }
        // A text view's edits ask for a redisplay too; its text and selection have said
        // above what they changed.
        for (const View* view : walk.redisplayed) {
            const Record& record = records[view];
            if (record.textPrint == 0)
                markDirty(changes, record);
        }
    }
    // The texts of the text views as they are now, for the next look's comparison.
    std::unordered_map<const View*, TextSnapshot> texts;
    for (const auto& [view, record] : records) {
        if (record.textPrint == 0)
            continue;
        auto before = m_records.find(view);
        auto kept = m_texts.find(view);
        const auto& textView = static_cast<const TextView&>(*view);
        if (before != m_records.end() && before->second.textPrint == record.textPrint && kept != m_texts.end())
            texts.emplace(view, kept->second);
        else
            texts.emplace(view, TextSnapshot { textView.textRevision(), textView.selectedRange() });
    }
    m_texts = std::move(texts);
    // Asked-for redisplays are served by this look.
    for (const View* view : walk.redisplayed)
        const_cast<View*>(view)->layer().markDisplayed();

    changes.dirty.resize(natives.size() + 1);
    m_records = std::move(records);
    m_natives = std::move(natives);
    m_covers = std::move(covers);
    m_fresh = false;
    return changes;
}

void RepaintTracker::reset()
{
    m_records.clear();
    m_texts.clear();
    m_natives.clear();
    m_covers.clear();
    m_fresh = true;
}

std::unique_ptr<ViewRenderer::PaintPlan> RepaintTracker::planFor(
    std::size_t layer, const Rect& area, double scale, SubtreePictureCache* pictures) const
{
    return std::make_unique<LayerPlan>(m_records, m_covers, static_cast<std::uint32_t>(layer), area, scale, pictures);
}

}
