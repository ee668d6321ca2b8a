/*
 * Draws the model's flips, page curls and cross-dissolves over their views, in a GTK widget of its
 * own that takes neither pointer input nor focus. start() must run when the model reports the
 * animation, before the window follows the change: it works out the part of the view that shows,
 * keeps the window's current picture of it as the before image, and starts a frame-clock tick.
 * windowUpdated() runs after the window has followed the model and takes the after image for kinds
 * that need one. Each tick drops finished transitions and queues a redraw, and the widget's
 * snapshot paints every unfinished transition's current frame.
 */
#include "platform/gtk/WindowTransitions.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/render/TransitionFrame.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform::gtk {

namespace {

// Samples across a view's place for the part of it that shows (not under other views).
constexpr int kShownSamples = 24;
// How long past its transition a leaving view is waited for to leave the tree.
constexpr double kLeavingGrace = 1.0;

// One transition being drawn; the view is held weakly, so a view the tree lets go of ends its
// transition at the next prune.
struct Running {
    std::weak_ptr<View> view;
    TransitionKind kind { TransitionKind::CrossDissolve };
    AnimationCurve curve { AnimationCurve::EaseInOut };
    double duration { 0 };
    // Monotonic microseconds.
    gint64 start { 0 };
    // Where it is drawn, in the tree's points.
    Rect area;
    // before is never null for a listed transition; after stays null until windowUpdated, and for
    // kinds that need no after picture it stays null.
    std::shared_ptr<const BitmapImage> before;
    std::shared_ptr<const BitmapImage> after;
    // Set when the record says the view leaves the tree; prune then keeps the entry past its
    // duration and leavesOut reports the view.
    bool leaves { false };

    // Microseconds since start, in seconds: 750000 gives 0.75. done compares against duration,
    // which already includes the record's delay.
    double elapsed(gint64 now) const { return double(now - start) / G_USEC_PER_SEC; }
    bool done(gint64 now) const { return elapsed(now) >= duration; }
};

// The part of the view's place where the window shows the view itself: a window under
// panes shows only what they leave of it, and only that turns.
Rect shownPartOf(View& view, Window& window)
{
    // The view's bounds in window coordinates, clipped to the window; a view entirely off the
    // window yields an empty rectangle and no transition.
    const Rect place = view.convertRectToView(view.bounds(), nullptr).intersection(window.bounds());
    if (place.isEmpty())
        return {};
    Rect shown;
    // Hit-tests the centre of each cell of a 24 by 24 grid over the place; with a place 240 points
    // wide, cells are 10 points and the first centre is 5 points in.
    for (int row = 0; row < kShownSamples; ++row) {
        for (int column = 0; column < kShownSamples; ++column) {
            const Point at { place.minX() + (column + 0.5) * place.width() / kShownSamples,
                place.minY() + (row + 0.5) * place.height() / kShownSamples };
            auto hit = window.hitTest(at, nullptr);
            if (hit && (hit.get() == &view || hit->isDescendantOfView(&view))) {
                const Rect cell(at.x - place.width() / kShownSamples / 2, at.y - place.height() / kShownSamples / 2,
                    place.width() / kShownSamples, place.height() / kShownSamples);
                // The union is a bounding box, so the shown part is one rectangle covering every
                // cell hit, gaps between them included.
                shown = shown.isEmpty() ? cell : shown.united(cell);
            }
        }
    }
    // A view that takes no touches shows all of its place.
    return shown.isEmpty() ? place : shown.intersection(place);
}

}

// Shared with the GTK widget through a raw pointer. fit is the widget units per tree point set by
// place(); frames counts snapshots that drew at least one transition.
struct WindowTransitions::Impl {
    std::shared_ptr<Window> model;
    Hooks hooks;
    GtkWidget* widget { nullptr };
    guint tick { 0 };
    std::vector<Running> running;
    double fit { 1 };
    std::uint64_t frames { 0 };

    // Drops the transitions that have run their course. A view that leaves stays left out
    // until the tree has let go of it (the model takes it away at the same time, on its own
    // turn), or a moment after, when it stays after all.
    void prune(gint64 now)
    {
        // A leaving entry stays while its view is still in this window and it is younger than
        // duration plus kLeavingGrace; dropping it calls the repaint hook so the window draws that
        // view, or its place without it, again.
        bool leftOutEnded = false;
        std::erase_if(running, [&](const Running& transition) {
            auto view = transition.view.lock();
            if (!view)
                return true;
            if (transition.leaves) {
                if (view->window() == model && transition.elapsed(now) < transition.duration + kLeavingGrace)
                    return false;
                leftOutEnded = true;
                return true;
            }
            return transition.done(now);
        });
        // The tick ends once nothing is listed; a redraw is still queued so the last frame is
        // cleared away.
        if (running.empty() && tick) {
            gtk_widget_remove_tick_callback(widget, tick);
            tick = 0;
        }
        gtk_widget_queue_draw(widget);
        if (leftOutEnded && hooks.repaint)
            hooks.repaint();
    }

    void ensureTicking()
    {
        // Only one tick callback is ever registered at a time.
        if (tick)
            return;
        // Raw `this`: the callback is removed with the Impl.
        tick = gtk_widget_add_tick_callback(
            widget,
            [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
                // The callback always continues; it is removed only by prune or the destructor.
                auto& impl = *static_cast<Impl*>(data);
                impl.prune(g_get_monotonic_time());
                return G_SOURCE_CONTINUE;
            },
            this, nullptr);
    }

    void snapshot(GtkSnapshot* snapshot)
    {
        const gint64 now = g_get_monotonic_time();
        // Bitmap pixels per tree point: fit times the widget's scale factor, at least 1. Fit 0.5
        // on a scale factor of 2 gives one pixel per point.
        const double pixels = fit * std::max(1, gtk_widget_get_scale_factor(widget));
        bool drew = false;
        for (const Running& transition : running) {
            // Finished entries, such as leaving ones in their grace time, draw nothing.
            if (transition.done(now))
                continue;
            auto context = BitmapContext::createForImage(transition.area.size, false, pixels);
            if (!context)
                continue;
            const double shown = transitions::progress(transition.curve, transition.elapsed(now), transition.duration);
            transitions::drawFrame(*context, transition.area.size, transition.kind, shown, transition.before.get(), transition.after.get());
            auto picture = context->makeUIImage();
            auto bitmap = picture ? picture->bitmap() : nullptr;
            if (!bitmap)
                continue;
            // The area in widget units: tree points times fit.
            const graphene_rect_t place = GRAPHENE_RECT_INIT(float(transition.area.minX() * fit), float(transition.area.minY() * fit),
                float(transition.area.width() * fit), float(transition.area.height() * fit));
            cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &place);
            // Cairo only reads the pixels it is lent, and they outlive the drawing.
            auto* data = const_cast<unsigned char*>(bitmap->argb32().data());
            cairo_surface_t* surface
                = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, bitmap->width(), bitmap->height(), bitmap->width() * 4);
            cairo_translate(cr, place.origin.x, place.origin.y);
            // Stretches the bitmap, whatever its pixel size, exactly onto the place.
            cairo_scale(cr, place.size.width / bitmap->width(), place.size.height / bitmap->height());
            cairo_set_source_surface(cr, surface, 0, 0);
            cairo_paint(cr);
            cairo_surface_destroy(surface);
            cairo_destroy(cr);
            drew = true;
        }
        if (drew)
            ++frames;
    }
};

}

extern "C" {

// GObject instance struct; impl points back at the Impl and is set to null in the destructor, so a
// later snapshot draws nothing.
struct TelloraTransitionLayer {
    GtkWidget parent_instance;
    platform::gtk::WindowTransitions::Impl* impl;
};

struct TelloraTransitionLayerClass {
    GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(TelloraTransitionLayer, tellora_transition_layer, GTK_TYPE_WIDGET)

static void tellora_transition_layer_snapshot(GtkWidget* widget, GtkSnapshot* snapshot)
{
    if (auto* impl = reinterpret_cast<TelloraTransitionLayer*>(widget)->impl)
        impl->snapshot(snapshot);
}

static void tellora_transition_layer_class_init(TelloraTransitionLayerClass* layerClass)
{
    GTK_WIDGET_CLASS(layerClass)->snapshot = tellora_transition_layer_snapshot;
    // The presentation role keeps the layer out of the accessibility tree.
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(layerClass), GTK_ACCESSIBLE_ROLE_PRESENTATION);
}

static void tellora_transition_layer_init(TelloraTransitionLayer* layer)
{
    layer->impl = nullptr;
    // Not a pointer target, so clicks pass through to the widgets underneath.
    gtk_widget_set_can_target(GTK_WIDGET(layer), FALSE);
    gtk_widget_set_can_focus(GTK_WIDGET(layer), FALSE);
}
}

namespace platform::gtk {

WindowTransitions::WindowTransitions(std::shared_ptr<Window> model, Hooks hooks) : m_impl(std::make_unique<Impl>())
{
    m_impl->model = std::move(model);
    m_impl->hooks = std::move(hooks);
    // Sinking the floating reference gives this object a reference of its own, released in the
    // destructor whatever container the widget was put into.
    m_impl->widget = GTK_WIDGET(g_object_ref_sink(g_object_new(tellora_transition_layer_get_type(), nullptr)));
    reinterpret_cast<TelloraTransitionLayer*>(m_impl->widget)->impl = m_impl.get();
}

WindowTransitions::~WindowTransitions()
{
    // The tick is removed and the back pointer cleared before the Impl goes away, so no callback
    // or snapshot reaches freed memory.
    GtkWidget* widget = m_impl->widget;
    if (m_impl->tick)
        gtk_widget_remove_tick_callback(widget, m_impl->tick);
    reinterpret_cast<TelloraTransitionLayer*>(widget)->impl = nullptr;
    if (auto* parent = gtk_widget_get_parent(widget)) {
        if (GTK_IS_FIXED(parent))
            gtk_fixed_remove(GTK_FIXED(parent), widget);
        else
            gtk_widget_unparent(widget);
    }
    g_object_unref(widget);
}

GtkWidget* WindowTransitions::widget() const
{
    return m_impl->widget;
}

void WindowTransitions::place(Point origin, Size size, double fit)
{
    if (auto* parent = gtk_widget_get_parent(m_impl->widget); parent && GTK_IS_FIXED(parent))
        gtk_fixed_move(GTK_FIXED(parent), m_impl->widget, origin.x, origin.y);
    // Size in widget units, rounded up: 375 by 667 points at fit 0.8 asks for 300 by 534. The
    // widget only moves when its parent is a GtkFixed.
    gtk_widget_set_size_request(m_impl->widget, int(std::ceil(size.width * fit)), int(std::ceil(size.height * fit)));
    if (fit != m_impl->fit) {
        m_impl->fit = fit;
        gtk_widget_queue_draw(m_impl->widget);
    }
}

void WindowTransitions::start(const AnimationRecord& record)
{
    // Only these five kinds are drawn.
    switch (record.transition) {
    case TransitionKind::FlipFromLeft:
    case TransitionKind::FlipFromRight:
    case TransitionKind::CurlUp:
    case TransitionKind::CurlDown:
    case TransitionKind::CrossDissolve:
        break;
    default:
        // Nothing drawn: no transition, or a screen sliding in, which the window cuts.
        return;
    }
    // Unanimated records, zero durations and animations turned off in GTK's settings leave the
    // change as a cut.
    if (!record.animated || record.duration <= 0 || !animationsEnabled())
        return;
    auto view = record.transitionView.lock();
    if (!view || view->window() != m_impl->model || !m_impl->hooks.pictureOf)
        return;
    const Rect area = shownPartOf(*view, *m_impl->model);
    if (area.isEmpty())
        return;
    Running transition;
    transition.view = view;
    transition.kind = record.transition;
    transition.curve = record.curve;
    // The clock starts at start(), so a delay of 0.2 and a duration of 0.5 give a transition of
    // 0.7 seconds.
    transition.duration = record.delay + record.duration;
    transition.start = g_get_monotonic_time();
    transition.area = area;
    transition.leaves = record.transitionViewFate == TransitionView::Leaves;
    // What the window shows there now: it has not followed the change yet.
    transition.before = m_impl->hooks.pictureOf(area);
    // Without a before picture nothing starts.
    if (!transition.before)
        return;
    // A new transition on a view replaces the one already running on it.
    std::erase_if(m_impl->running, [&](const Running& other) { return other.view.lock() == view; });
    m_impl->running.push_back(std::move(transition));
    m_impl->ensureTicking();
    gtk_widget_queue_draw(m_impl->widget);
    // Starting a leaving transition asks for a repaint, since the set of views left out has
    // changed.
    if (m_impl->running.back().leaves && m_impl->hooks.repaint)
        m_impl->hooks.repaint();
}

void WindowTransitions::windowUpdated()
{
    for (Running& transition : m_impl->running) {
        // The after picture is taken once, on the first update after start, and only for kinds
        // that need it.
        if (!transition.after && transitions::needsPictureAfter(transition.kind))
            transition.after = m_impl->hooks.pictureOf(transition.area);
    }
}

bool WindowTransitions::isRunning() const
{
    const gint64 now = g_get_monotonic_time();
    // Leaving entries past their duration do not count as running.
    return std::any_of(m_impl->running.begin(), m_impl->running.end(), [&](const Running& transition) { return !transition.done(now); });
}

// Holds for the whole time the entry is listed, grace time included.
bool WindowTransitions::leavesOut(const View& view) const
{
    return std::any_of(m_impl->running.begin(), m_impl->running.end(),
        [&](const Running& transition) { return transition.leaves && transition.view.lock().get() == &view; });
}

bool WindowTransitions::leavesAnyOut() const
{
    return std::any_of(m_impl->running.begin(), m_impl->running.end(), [](const Running& transition) { return transition.leaves; });
}

std::uint64_t WindowTransitions::framesDrawn() const
{
    return m_impl->frames;
}

bool WindowTransitions::animationsEnabled()
{
    GtkSettings* settings = gtk_settings_get_default();
    // With no default settings, as when there is no display, animations count as enabled.
    gboolean enabled = TRUE;
    if (settings)
        g_object_get(settings, "gtk-enable-animations", &enabled, nullptr);
    return enabled;
}

}
