#include "platform/gtk/WindowGtk.h"

#include "platform/foundation/Clock.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/GObjectSupport.h"
#include "platform/gtk/RunLoopGLib.h"
#include "platform/gtk/SelectionMenuGtk.h"
#include "platform/gtk/WebViewWebKit.h"
#include "platform/render/ViewRenderer.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>
#include <map>
#include <string_view>
#include <vector>

namespace platform::gtk {

namespace {

bool painting = false;

// Clicks closer than this in time and place continue one another's tap count.
constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapSlop = 10;

// UTF-16 widths of the text's code points, in order.
std::vector<std::size_t> utf16Widths(std::string_view text)
{
    std::vector<std::size_t> widths;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        widths.push_back(length == 4 ? 2 : 1);
        i += length;
    }
    return widths;
}

// The caret one character to the left or right of `location` (never inside a pair).
std::size_t stepCaret(std::string_view text, std::size_t location, int direction)
{
    std::size_t offset = 0;
    for (std::size_t width : utf16Widths(text)) {
        if (direction > 0 && offset >= location)
            return offset + width;
        if (direction < 0 && offset + width >= location)
            return offset;
        offset += width;
    }
    return direction > 0 ? offset : 0;
}

// The caret on the line above or below, at the same column where the line is long enough.
std::size_t lineCaret(std::string_view text, std::size_t location, int direction)
{
    std::vector<std::size_t> lineStarts { 0 };
    std::size_t offset = 0;
    const auto widths = utf16Widths(text);
    std::size_t byte = 0;
    for (std::size_t width : widths) {
        const auto lead = static_cast<unsigned char>(text[byte]);
        byte += lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        offset += width;
        if (lead == '\n')
            lineStarts.push_back(offset);
    }
    const std::size_t total = offset;
    std::size_t line = 0;
    while (line + 1 < lineStarts.size() && lineStarts[line + 1] <= location)
        ++line;
    const std::size_t column = location - lineStarts[line];
    if (direction < 0 && line == 0)
        return 0;
    if (direction > 0 && line + 1 == lineStarts.size())
        return total;
    const std::size_t target = direction < 0 ? line - 1 : line + 1;
    const std::size_t end = target + 1 < lineStarts.size() ? lineStarts[target + 1] - 1 : total;
    return std::min(lineStarts[target] + column, end);
}

struct Placement {
    std::shared_ptr<WebViewWebKit> view;
    bool visible;
    Rect frame;
};

void collectWebViews(View& view, bool visible, std::vector<Placement>& out)
{
    visible = visible && !view.isHidden() && view.alpha() >= 0.01;
    if (auto* web = dynamic_cast<WebViewWebKit*>(&view))
        out.push_back({ std::static_pointer_cast<WebViewWebKit>(web->shared_from_this()), visible, view.convertRectToView(view.bounds(), nullptr) });
    for (const auto& subview : view.subviews())
        collectWebViews(*subview, visible, out);
}

}

struct WindowGtk::Impl {
    std::shared_ptr<Window> model;
    RunLoopGLib& driver;
    RunLoopGLib::ObserverId observer { 0 };
    GtkWindow* window { nullptr };
    GtkWidget* fixed { nullptr };
    GtkWidget* canvas { nullptr };
    GObjectPtr<GtkGesture> drag;
    GObjectPtr<GtkEventController> keys;
    std::unique_ptr<SelectionMenuGtk> selectionMenu;
    std::vector<SignalConnection> signals;
    std::function<void()> onClose;
    std::uint64_t frames { 0 };
    Size shownSize;

    std::shared_ptr<Touch> finger;
    Point dragStart;
    double lastTapTime { -1 };
    Point lastTapPoint;
    int lastTapCount { 0 };

    std::map<const WebViewWebKit*, std::weak_ptr<WebViewWebKit>> placed;

    Impl(std::shared_ptr<Window> window, RunLoopGLib& runLoop) : model(std::move(window)), driver(runLoop) { }

    void update()
    {
        const Size wanted = Screen::main().boundsForOrientation().size;
        if (wanted.width != shownSize.width || wanted.height != shownSize.height) {
            shownSize = wanted;
            gtk_widget_set_size_request(canvas, int(std::lround(wanted.width)), int(std::lround(wanted.height)));
            gtk_window_set_default_size(window, int(std::lround(wanted.width)), int(std::lround(wanted.height)));
        }
        model->layoutIfNeeded();
        placeWebViews();
        gtk_widget_queue_draw(canvas);
    }

    void placeWebViews()
    {
        std::vector<Placement> placements;
        collectWebViews(*model, true, placements);
        std::map<const WebViewWebKit*, std::weak_ptr<WebViewWebKit>> nowPlaced;
        for (const auto& placement : placements) {
            auto* widget = static_cast<GtkWidget*>(placement.view->nativeWidget());
            const Rect& frame = placement.frame;
            const int width = int(std::lround(frame.width()));
            const int height = int(std::lround(frame.height()));
            GtkWidget* parent = gtk_widget_get_parent(widget);
            if (parent != fixed) {
                if (parent && GTK_IS_FIXED(parent))
                    gtk_fixed_remove(GTK_FIXED(parent), widget);
                gtk_fixed_put(GTK_FIXED(fixed), widget, frame.origin.x, frame.origin.y);
            } else {
                gtk_fixed_move(GTK_FIXED(fixed), widget, frame.origin.x, frame.origin.y);
            }
            gtk_widget_set_size_request(widget, std::max(width, 0), std::max(height, 0));
            gtk_widget_set_visible(widget, placement.visible && width > 0 && height > 0);
            nowPlaced.emplace(placement.view.get(), placement.view);
        }
        // Web views that left this window's tree leave its widget too.
        for (const auto& [key, weak] : placed) {
            if (nowPlaced.count(key))
                continue;
            if (auto view = weak.lock()) {
                auto* widget = static_cast<GtkWidget*>(view->nativeWidget());
                if (gtk_widget_get_parent(widget) == fixed)
                    gtk_fixed_remove(GTK_FIXED(fixed), widget);
            }
        }
        placed = std::move(nowPlaced);
    }

    void draw(cairo_t* cr)
    {
        ++frames;
        const int scale = std::max(1, gtk_widget_get_scale_factor(canvas));
        painting = true;
        auto image = ViewRenderer::renderImage(*model, scale, true);
        painting = false;
        if (!image || !image->bitmap())
            return;
        const auto& bitmap = *image->bitmap();
        auto* data = const_cast<unsigned char*>(bitmap.argb32().data());
        cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, bitmap.width(), bitmap.height(), bitmap.width() * 4);
        cairo_save(cr);
        cairo_scale(cr, 1.0 / scale, 1.0 / scale);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(surface);
    }

    // The mouse finger, sent as the touch synthesiser sends touches.
    void send()
    {
        Event event(TouchSet { finger }, finger->timestamp());
        model->sendEvent(event);
        driver.notifyTurn();
    }

    void fingerDown(Point point)
    {
        if (finger)
            fingerEnded(finger->locationInWindow(), TouchPhase::Cancelled);
        gtk_widget_grab_focus(canvas);
        const double now = Clock::current().now();
        int taps = 1;
        if (lastTapTime >= 0 && now - lastTapTime < kMultiTapInterval && std::hypot(point.x - lastTapPoint.x, point.y - lastTapPoint.y) < kMultiTapSlop)
            taps = lastTapCount + 1;
        finger = std::make_shared<Touch>(model, point, taps, now);
        finger->update(TouchPhase::Began, point, now);
        dragStart = point;
        send();
    }

    void fingerMoved(Point point)
    {
        if (!finger)
            return;
        const Point last = finger->locationInWindow();
        if (last.x == point.x && last.y == point.y)
            return;
        finger->update(TouchPhase::Moved, point, Clock::current().now());
        send();
    }

    void fingerEnded(Point point, TouchPhase phase)
    {
        if (!finger)
            return;
        if (phase == TouchPhase::Ended)
            fingerMoved(point);
        const double now = Clock::current().now();
        finger->update(phase, finger->locationInWindow(), now);
        auto touch = finger;
        send();
        finger.reset();
        if (phase == TouchPhase::Ended) {
            lastTapTime = now;
            lastTapPoint = touch->locationInWindow();
            lastTapCount = touch->tapCount();
        } else {
            lastTapTime = -1;
        }
    }

    bool keyPressed(guint keyval, GdkModifierType state)
    {
        auto responder = Responder::firstResponder();
        auto field = std::dynamic_pointer_cast<TextField>(responder);
        auto textView = std::dynamic_pointer_cast<TextView>(responder);
        if (!field && !textView)
            return false;
        if (state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK))
            return false;
        const std::string& text = field ? field->text() : textView->text();
        const TextRange selection = field ? field->selectedRange() : textView->selectedRange();
        auto select = [&](std::size_t location) {
            if (field)
                field->setSelectedRange({ location, 0 });
            else
                textView->setSelectedRange({ location, 0 });
        };
        switch (keyval) {
        case GDK_KEY_BackSpace:
            field ? field->deleteBackward() : textView->deleteBackward();
            break;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            field ? field->pressReturn() : textView->insertText("\n");
            break;
        case GDK_KEY_Left:
            select(selection.length ? selection.location : stepCaret(text, selection.location, -1));
            break;
        case GDK_KEY_Right:
            select(selection.length ? selection.end() : stepCaret(text, selection.location, 1));
            break;
        case GDK_KEY_Up:
            select(field ? 0 : lineCaret(text, selection.location, -1));
            break;
        case GDK_KEY_Down:
            select(field ? text::utf16Length(text) : lineCaret(text, selection.end(), 1));
            break;
        default: {
            const gunichar character = gdk_keyval_to_unicode(keyval);
            if (!character || g_unichar_iscntrl(character))
                return false;
            char bytes[8];
            const int length = g_unichar_to_utf8(character, bytes);
            field ? field->insertText(std::string(bytes, std::size_t(length))) : textView->insertText(std::string(bytes, std::size_t(length)));
            break;
        }
        }
        driver.notifyTurn();
        return true;
    }
};

WindowGtk::WindowGtk(std::shared_ptr<Window> window, RunLoopGLib& driver)
    : m_impl(std::make_unique<Impl>(std::move(window), driver))
{
    Impl& impl = *m_impl;
    impl.window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(impl.window, "Tellora");
    gtk_window_set_resizable(impl.window, FALSE);
    impl.fixed = gtk_fixed_new();
    impl.canvas = gtk_drawing_area_new();
    gtk_widget_set_focusable(impl.canvas, TRUE);
    gtk_fixed_put(GTK_FIXED(impl.fixed), impl.canvas, 0, 0);
    gtk_window_set_child(impl.window, impl.fixed);

    // Impl outlives every callback below: the window, its controllers and these
    // connections are torn down in the destructor first.
    setDrawFunction(GTK_DRAWING_AREA(impl.canvas), [&impl](cairo_t* cr, int, int) { impl.draw(cr); });

    impl.drag = GObjectPtr<GtkGesture>::retain(gtk_gesture_drag_new());
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(impl.drag.get()), GDK_BUTTON_PRIMARY);
    gtk_widget_add_controller(impl.canvas, GTK_EVENT_CONTROLLER(impl.drag.get()));
    impl.signals.push_back(connectSignal(impl.drag.get(), "drag-begin",
        std::function<void(GtkGestureDrag*, double, double)>([&impl](GtkGestureDrag*, double x, double y) { impl.fingerDown({ x, y }); })));
    impl.signals.push_back(connectSignal(impl.drag.get(), "drag-update",
        std::function<void(GtkGestureDrag*, double, double)>([&impl](GtkGestureDrag*, double dx, double dy) {
            impl.fingerMoved({ impl.dragStart.x + dx, impl.dragStart.y + dy });
        })));
    impl.signals.push_back(connectSignal(impl.drag.get(), "drag-end",
        std::function<void(GtkGestureDrag*, double, double)>([&impl](GtkGestureDrag*, double dx, double dy) {
            impl.fingerEnded({ impl.dragStart.x + dx, impl.dragStart.y + dy }, TouchPhase::Ended);
        })));
    impl.signals.push_back(connectSignal(impl.drag.get(), "cancel",
        std::function<void(GtkGesture*, GdkEventSequence*)>([&impl](GtkGesture*, GdkEventSequence*) {
            if (impl.finger)
                impl.fingerEnded(impl.finger->locationInWindow(), TouchPhase::Cancelled);
        })));

    impl.selectionMenu = std::make_unique<SelectionMenuGtk>(impl.canvas, impl.model, [&impl] { impl.driver.notifyTurn(); });

    impl.keys = GObjectPtr<GtkEventController>::retain(gtk_event_controller_key_new());
    gtk_widget_add_controller(GTK_WIDGET(impl.window), impl.keys.get());
    impl.signals.push_back(connectSignal(impl.keys.get(), "key-pressed",
        std::function<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
            [&impl](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state) -> gboolean { return impl.keyPressed(keyval, state); })));

    impl.signals.push_back(connectSignal(impl.window, "close-request", std::function<gboolean(GtkWindow*)>([&impl](GtkWindow*) -> gboolean {
        if (impl.onClose)
            impl.onClose();
        return TRUE; // The owner decides when the window goes.
    })));

    impl.observer = driver.addTurnObserver([&impl] { impl.update(); });
    impl.update();
}

WindowGtk::~WindowGtk()
{
    m_impl->driver.removeTurnObserver(m_impl->observer);
    m_impl->signals.clear();
    m_impl->selectionMenu.reset();
    for (const auto& [key, weak] : m_impl->placed) {
        if (auto view = weak.lock()) {
            auto* widget = static_cast<GtkWidget*>(view->nativeWidget());
            if (gtk_widget_get_parent(widget) == m_impl->fixed)
                gtk_fixed_remove(GTK_FIXED(m_impl->fixed), widget);
        }
    }
    gtk_window_destroy(m_impl->window);
}

const std::shared_ptr<Window>& WindowGtk::window() const
{
    return m_impl->model;
}

void WindowGtk::present()
{
    m_impl->update();
    gtk_window_present(m_impl->window);
}

void WindowGtk::update()
{
    m_impl->update();
}

void WindowGtk::setCloseHandler(std::function<void()> handler)
{
    m_impl->onClose = std::move(handler);
}

const SelectionMenuGtk& WindowGtk::selectionMenu() const
{
    return *m_impl->selectionMenu;
}

SelectionMenuGtk& WindowGtk::selectionMenu()
{
    return *m_impl->selectionMenu;
}

std::uint64_t WindowGtk::framesDrawn() const
{
    return m_impl->frames;
}

std::shared_ptr<Image> WindowGtk::capture() const
{
    GtkWidget* content = m_impl->fixed;
    const int width = gtk_widget_get_width(content);
    const int height = gtk_widget_get_height(content);
    GtkNative* native = gtk_widget_get_native(content);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    if (width <= 0 || height <= 0 || !renderer)
        return nullptr;
    auto paintable = GObjectPtr<GdkPaintable>::adopt(gtk_widget_paintable_new(content));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return nullptr;
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    if (!texture)
        return nullptr;
    const int pixelWidth = gdk_texture_get_width(texture);
    const int pixelHeight = gdk_texture_get_height(texture);
    std::vector<std::uint8_t> pixels(std::size_t(pixelWidth) * std::size_t(pixelHeight) * 4);
    gdk_texture_download(texture, pixels.data(), std::size_t(pixelWidth) * 4);
    g_object_unref(texture);
    auto bitmap = BitmapImage::fromARGB32(pixelWidth, pixelHeight, PixelFormat {}, std::move(pixels));
    return bitmap ? Image::withBitmap(std::move(bitmap)) : nullptr;
}

unsigned long WindowGtk::x11Window() const
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(m_impl->window));
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return 0;
    return gdk_x11_surface_get_xid(surface);
}

Point WindowGtk::contentOrigin() const
{
    double surfaceX = 0, surfaceY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(m_impl->window), &surfaceX, &surfaceY);
    double x = 0, y = 0;
    gtk_widget_translate_coordinates(m_impl->canvas, GTK_WIDGET(m_impl->window), 0, 0, &x, &y);
    return { x + surfaceX, y + surfaceY };
}

bool WindowGtk::isPainting()
{
    return painting;
}

}
