#include "platform/gtk/WindowGtk.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/gtk/AccessibleTreeGtk.h"
#include "platform/gtk/GObjectSupport.h"
#include "platform/gtk/KeyCommandInput.h"
#include "platform/gtk/KeyboardInput.h"
#include "platform/gtk/ModalPanels.h"
#include "platform/gtk/PointerInput.h"
#include "platform/gtk/PopoverPlacement.h"
#include "platform/gtk/RunLoopGLib.h"
#include "platform/gtk/SelectionMenuGtk.h"
#include "platform/gtk/TileLayerWidget.h"
#include "platform/gtk/ToolTips.h"
#include "platform/gtk/WebViewWebKit.h"
#include "platform/gtk/WidgetPicture.h"
#include "platform/gtk/WindowTransitions.h"
#include "platform/render/WindowPainter.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/KeyCommand.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShownPanels.h"
#include "platform/ui/Window.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

namespace platform::gtk {

namespace {

bool painting = false;

// The first size of a phone's window: its small screen shown at twice its points.
constexpr int kPhoneWindowFactor = 2;

// A change waits for the frame clock's next frame, or this long while no frame comes (the
// window not shown yet, or its clock held while it is hidden).
constexpr guint kUpdateWithoutFrameMilliseconds = 100;

// Asked of every visible view each frame: the web view's class is final, so comparing the
// exact type answers what a cast would at a fraction of its cost.
bool isNativeView(const View& view)
{
    return typeid(view) == typeid(WebViewWebKit);
}

bool isWithin(const View& view, const View& root)
{
    for (auto above = view.superview(); above; above = above->superview()) {
        if (above.get() == &root)
            return true;
    }
    return false;
}

// The web views in the window's tree, found among the live ones (a few) rather than by
// walking the tree (every view of it, each frame).
std::vector<std::shared_ptr<WebViewWebKit>> webViewsWithin(const View& root)
{
    std::vector<std::shared_ptr<WebViewWebKit>> found;
    for (WebViewWebKit* web : WebViewWebKit::liveViews()) {
        if (!isWithin(*web, root))
            continue;
        if (auto owned = std::static_pointer_cast<WebViewWebKit>(web->weak_from_this().lock()))
            found.push_back(std::move(owned));
    }
    return found;
}

// The window's own background is the dark backdrop around the screen: one fill of a colour
// for each frame, where a drawn backdrop would cost a picture of the window's size as well.
void useBackdropColour(GtkWindow* window)
{
    [[maybe_unused]] static const bool styled = [] {
        auto style = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
        gtk_css_provider_load_from_data(style.get(), "window.tellora-backdrop { background: #1e1e1e; }", -1);
        // The display holds the style from here on.
        gtk_style_context_add_provider_for_display(
            gdk_display_get_default(), GTK_STYLE_PROVIDER(style.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return true;
    }();
    gtk_widget_add_css_class(GTK_WIDGET(window), "tellora-backdrop");
}

void removeFromFixed(GtkWidget* widget)
{
    if (auto* parent = gtk_widget_get_parent(widget); parent && GTK_IS_FIXED(parent))
        gtk_fixed_remove(GTK_FIXED(parent), widget);
}

}

struct WindowGtk::Impl {
    std::shared_ptr<Window> model;
    RunLoopGLib& driver;
    RunLoopGLib::ObserverId observer { 0 };
    ShownPanels::Token panelWatch { 0 };
    GtkWindow* window { nullptr };
    GtkWidget* backdrop { nullptr };
    // The window's own widget for its views: it holds the layers and the web view clips,
    // takes the keyboard focus for the tree, and is the input method's client.
    GtkWidget* stage { nullptr };
    GObjectPtr<GtkEventController> events;
    GObjectPtr<GtkEventController> focus;
    // The scroller around the stage, which must never scroll, and what stops the wheel
    // turns the pages leave before they reach it.
    GtkWidget* scroller { nullptr };
    GObjectPtr<GtkEventController> wheelStop;
    std::unique_ptr<SelectionMenuGtk> selectionMenu;
    std::vector<SignalConnection> signals;
    SourceHandle pendingUpdate;
    // Changes to the model since the last update wait for the next frame.
    bool updateWanted { false };
    guint frameTick { 0 };
    SourceHandle updateWithoutFrame;
    std::function<void()> onClose;
    std::uint64_t frames { 0 };
    double updateSeconds { 0 };

    // The stage's size, the scale from points to stage units and the screen's place.
    Size area;
    double fit { 1 };
    Point offset;
    int pixelScale { 1 };

    WindowPainter painter;
    std::vector<std::unique_ptr<TileLayerWidget>> layers;
    // The widget is held here too: a web view that goes away drops its own reference, and
    // its holder must still be able to take the widget out of the clip.
    struct Holder {
        std::weak_ptr<WebViewWebKit> view;
        GtkWidget* clip { nullptr };
        GObjectPtr<GtkWidget> widget;
    };
    std::map<const WebViewWebKit*, Holder> holders;

    // The device's screen, upright, as the application was made for it.
    Rect deviceScreen;
    PointerInput pointer;
    std::unique_ptr<KeyboardInput> keyboard;
    std::unique_ptr<ModalPanels> panels;
    // What a screen reader sees of the tree, and the keyboard's way through it.
    std::unique_ptr<AccessibleTreeGtk> accessibles;
    // The transitions drawn over the views' places, and the observer of the model's
    // animations this window put in place of the one before it.
    std::unique_ptr<WindowTransitions> transitions;
    Animation::Observer observerBefore;
    // What the features announce, said through the tree.
    ObserverToken announcements;
    ObserverToken focusRequests;
    // The tree follows an update made in a frame just after that frame is shown (see
    // followAccessiblesAfterFrame).
    SourceHandle pendingAccessibles;
    // The window's size when the application refused its screen, until it changes again.
    std::optional<Size> refusedArea;
    bool updating { false };
    // Where the pointer was last seen, in the window's surface.
    std::optional<Point> lastPointer;

    Impl(std::shared_ptr<Window> window, RunLoopGLib& runLoop)
        : model(std::move(window)),
          driver(runLoop),
          deviceScreen(Screen::main().bounds()),
          pointer(model, runLoop)
    {
    }

    // Stage units to the tree's points; nothing outside the screen.
    std::optional<Point> toModel(double x, double y) const
    {
        const Size content = model->bounds().size;
        const Point point { (x - offset.x) / fit, (y - offset.y) / fit };
        if (point.x < 0 || point.y < 0 || point.x >= content.width || point.y >= content.height)
            return std::nullopt;
        return point;
    }

    // Stage units to the tree's points, outside the screen too.
    Rect toTree(const Rect& rect) const
    {
        return Rect((rect.minX() - offset.x) / fit, (rect.minY() - offset.y) / fit, rect.width() / fit, rect.height() / fit);
    }

    Rect toStage(const View& view, const Rect& rect) const
    {
        const Rect inWindow = view.convertRectToView(rect, nullptr);
        return Rect(offset.x + inWindow.minX() * fit, offset.y + inWindow.minY() * fit, inWindow.width() * fit, inWindow.height() * fit);
    }

    void scheduleUpdate()
    {
        if (pendingUpdate.active())
            return;
        // Raw `this`: the source is removed with the Impl.
        pendingUpdate = addTimeout(0, [this] {
            pendingUpdate.forget();
            update();
            return false;
        });
    }

    // Asks for an update at the next frame GTK's frame clock paints: however many turns the
    // run loop serves meanwhile, the window follows the model once per frame.
    void requestUpdate()
    {
        updateWanted = true;
        if (frameTick == 0)
            frameTick = gtk_widget_add_tick_callback(stage, &Impl::frameBegan, this, nullptr);
        if (!updateWithoutFrame.active()) {
            updateWithoutFrame = addTimeout(kUpdateWithoutFrameMilliseconds, [this] {
                updateWithoutFrame.forget();
                if (std::exchange(updateWanted, false))
                    update();
                return false;
            });
        }
    }

    // The frame clock's update phase, before GTK lays out and paints the frame. The
    // callback stays for one more frame, for what changed during this update; a frame in
    // which nothing changed removes it, and the clock goes quiet.
    static gboolean frameBegan(GtkWidget*, GdkFrameClock*, gpointer data)
    {
        auto& impl = *static_cast<Impl*>(data);
        impl.updateWithoutFrame.remove();
        if (!std::exchange(impl.updateWanted, false)) {
            impl.frameTick = 0;
            return G_SOURCE_REMOVE;
        }
        impl.update(false);
        impl.followAccessiblesAfterFrame();
        return G_SOURCE_CONTINUE;
    }

    // The accessible tree (and the text mirrors, whose refill of a large document takes
    // many milliseconds) follows the frame's update once GTK has shown the frame: the
    // picture of a key or an opened document is not held up by what only a screen reader
    // reads. The source outranks every other one (the bus's queries, input, the next
    // frame), so nothing reads the tree before it has followed.
    void followAccessiblesAfterFrame()
    {
        if (!accessibles || pendingAccessibles.active())
            return;
        // Raw `this`: the source is removed with the Impl.
        pendingAccessibles = addIdle(G_PRIORITY_HIGH, [this] {
            pendingAccessibles.forget();
            followAccessibles();
            return false;
        });
    }

    // Whatever the tree still has to follow, now.
    void followAccessiblesNow()
    {
        if (!pendingAccessibles.active())
            return;
        pendingAccessibles.remove();
        followAccessibles();
    }

    // Whatever the model changed that the window has not shown yet, now, the tree with it.
    void followModelNow()
    {
        if (std::exchange(updateWanted, false))
            update();
        else
            followAccessiblesNow();
    }

    void followAccessibles()
    {
        const auto began = std::chrono::steady_clock::now();
        accessibles->update();
        updateSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }

    // The screen the window shows for its shape: the device's height in that orientation,
    // and as wide as the window's shape asks, never narrower than the device. A desktop
    // window is mostly wider than the device's screen; the bars and panes widen with it
    // instead of leaving dark bands at its sides.
    Size screenShape(bool landscape) const
    {
        const double shortSide = std::min(deviceScreen.width(), deviceScreen.height());
        const double longSide = std::max(deviceScreen.width(), deviceScreen.height());
        const double height = landscape ? shortSide : longSide;
        const double width = std::max(landscape ? longSide : shortSide, std::floor(height * area.width / area.height));
        return { width, height };
    }

    // Turns the application's interface to the window's shape and gives it the screen that
    // fills the window.
    void followWindowShape()
    {
        if (area.width <= 0 || area.height <= 0 || model != Application::shared().keyWindow())
            return;
        const bool landscapeNow = isLandscape(Device::current().orientation());
        const bool wantLandscape = area.width > area.height;
        if (refusedArea && *refusedArea == area)
            return;
        refusedArea.reset();
        const Size target = screenShape(wantLandscape);
        if (wantLandscape == landscapeNow && model->bounds().size == target)
            return;
        const Rect windowBefore = model->frame();
        const Rect screenBefore = Screen::main().bounds();
        // The controllers lay out their own views for the new screen; the window only
        // takes its shape.
        auto setWindowFrame = [this](const Rect& frame) {
            const bool autoresizes = model->autoresizesSubviews();
            model->setAutoresizesSubviews(false);
            model->setFrame(frame);
            model->setAutoresizesSubviews(autoresizes);
        };
        // The screen reports its bounds upright.
        Screen::main().setBounds(wantLandscape ? Rect(0, 0, target.height, target.width) : Rect(0, 0, target.width, target.height));
        setWindowFrame(Rect(0, 0, target.width, target.height));
        // Only a change of orientation turns the interface: a screen that only changes its
        // width keeps the editor, the launcher and the keyboard as they are.
        if (wantLandscape == landscapeNow) {
            Application::shared().resizeScreen();
            return;
        }
        const InterfaceOrientation orientation = wantLandscape ? InterfaceOrientation::LandscapeLeft : InterfaceOrientation::Portrait;
        if (!Application::shared().rotateTo(orientation)) {
            Screen::main().setBounds(screenBefore);
            setWindowFrame(windowBefore);
            refusedArea = area;
        }
    }

    void computeFit()
    {
        const Size content = model->bounds().size;
        if (area.width <= 0 || area.height <= 0 || content.width <= 0 || content.height <= 0) {
            fit = 1;
            offset = {};
            return;
        }
        fit = std::min(area.width / content.width, area.height / content.height);
        offset = { std::floor((area.width - content.width * fit) / 2), std::floor((area.height - content.height * fit) / 2) };
    }

    // Follows the model: the picture, the engine widgets, the panels and, when `withTree`,
    // the accessible tree.
    void update(bool withTree = true)
    {
        if (updating)
            return;
        updating = true;
        const auto began = std::chrono::steady_clock::now();
        followWindowShape();
        model->layoutIfNeeded();
        computeFit();
        pixelScale = std::max(1, gtk_widget_get_scale_factor(stage));
        painting = true;
        // A view leaving with a transition is drawn by the transition alone.
        const auto leftOut = transitions && transitions->leavesAnyOut()
            ? RepaintTracker::NativePredicate([this](const View& view) { return transitions->leavesOut(view); })
            : RepaintTracker::NativePredicate();
        auto painted = painter.update(*model, fit * pixelScale, isNativeView, leftOut);
        painting = false;
        showLayers(painted);
        placeWebViews();
        if (transitions) {
            transitions->place(offset, model->bounds().size, fit);
            transitions->windowUpdated();
        }
        stackWidgets();
        if (withTree && accessibles) {
            pendingAccessibles.remove();
            accessibles->update();
        }
        // Alerts and action sheets belong to the application's window.
        if (auto key = Application::shared().keyWindow(); !key || key == model)
            panels->update();
        updateSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        updating = false;
    }

    void showLayers(const WindowPainter::Update& painted)
    {
        const std::size_t count = painter.layerCount();
        while (layers.size() < count) {
            auto layer = std::make_unique<TileLayerWidget>();
            gtk_fixed_put(GTK_FIXED(stage), layer->widget(), offset.x, offset.y);
            if (layers.empty())
                layer->setSnapshotObserver([this] { ++frames; });
            layers.push_back(std::move(layer));
        }
        while (layers.size() > count)
            layers.pop_back();
        const int width = int(std::ceil(double(painter.pixelWidth()) / pixelScale));
        const int height = int(std::ceil(double(painter.pixelHeight()) / pixelScale));
        for (std::size_t i = 0; i < count; ++i) {
            GtkWidget* widget = layers[i]->widget();
            gtk_fixed_move(GTK_FIXED(stage), widget, offset.x, offset.y);
            gtk_widget_set_size_request(widget, width, height);
            static const std::vector<std::size_t> none;
            layers[i]->takeTiles(
                painter.tiles(i), i < painted.repainted.size() ? painted.repainted[i] : none, painted.everything, pixelScale);
        }
    }

    void placeWebViews()
    {
        const std::vector<std::shared_ptr<WebViewWebKit>> present = webViewsWithin(*model);
        std::map<const WebViewWebKit*, Holder> kept;
        for (const auto& view : present) {
            // A holder found under the address of a web view that has gone away (and a new
            // one now lives there) is not this view's: it leaves with the others below.
            auto found = holders.find(view.get());
            Holder holder;
            if (found != holders.end() && found->second.view.lock() == view) {
                holder = found->second;
                holders.erase(found);
            } else {
                holder.view = view;
                holder.widget = GObjectPtr<GtkWidget>::retain(static_cast<GtkWidget*>(view->nativeWidget()));
                holder.clip = gtk_fixed_new();
                gtk_widget_set_overflow(holder.clip, GTK_OVERFLOW_HIDDEN);
                removeFromFixed(holder.widget.get());
                gtk_fixed_put(GTK_FIXED(holder.clip), holder.widget.get(), 0, 0);
                gtk_fixed_put(GTK_FIXED(stage), holder.clip, 0, 0);
            }
            kept.emplace(view.get(), holder);
        }
        // Web views that left the tree leave the window too.
        for (auto& [key, holder] : holders) {
            if (gtk_widget_get_parent(holder.widget.get()) == holder.clip)
                gtk_fixed_remove(GTK_FIXED(holder.clip), holder.widget.get());
            gtk_fixed_remove(GTK_FIXED(stage), holder.clip);
        }
        holders = std::move(kept);

        // Each clip's visibility changes only when it must: hiding a clip for a moment
        // takes its place in GTK's layout away until the next frame and ends a press the
        // engine holds, so a click arriving then would miss the page.
        std::set<const WebViewWebKit*> shownNow;
        for (const auto& native : painter.tracker().nativeViews()) {
            auto view = std::dynamic_pointer_cast<WebViewWebKit>(native.view.lock());
            auto found = view ? holders.find(view.get()) : holders.end();
            if (found == holders.end())
                continue;
            const Holder& holder = found->second;
            const double x0 = std::round(offset.x + native.visible.minX() * fit);
            const double y0 = std::round(offset.y + native.visible.minY() * fit);
            const double x1 = std::round(offset.x + native.visible.maxX() * fit);
            const double y1 = std::round(offset.y + native.visible.maxY() * fit);
            const double frameX = std::round(offset.x + native.frame.minX() * fit);
            const double frameY = std::round(offset.y + native.frame.minY() * fit);
            gtk_fixed_move(GTK_FIXED(stage), holder.clip, x0, y0);
            gtk_widget_set_size_request(holder.clip, int(x1 - x0), int(y1 - y0));
            gtk_fixed_move(GTK_FIXED(holder.clip), holder.widget.get(), frameX - x0, frameY - y0);
            gtk_widget_set_size_request(
                holder.widget.get(), int(std::round(native.frame.width() * fit)), int(std::round(native.frame.height() * fit)));
            // The page keeps its layout in points; the engine zooms it to the window.
            auto* engineView = WEBKIT_WEB_VIEW(holder.widget.get());
            if (std::abs(webkit_web_view_get_zoom_level(engineView) - fit) > 1e-6)
                webkit_web_view_set_zoom_level(engineView, fit);
            gtk_widget_set_opacity(holder.clip, native.alpha);
            if (x1 > x0 && y1 > y0)
                shownNow.insert(found->first);
        }
        for (auto& [key, holder] : holders) {
            const bool shown = shownNow.count(key) > 0;
            if (bool(gtk_widget_get_visible(holder.clip)) != shown)
                gtk_widget_set_visible(holder.clip, shown);
        }
    }

    // Layer 0, the first visible web view, layer 1, the next one, ...; hidden web views last.
    void stackWidgets()
    {
        std::vector<GtkWidget*> order;
        const auto& natives = painter.tracker().nativeViews();
        for (std::size_t i = 0; i < layers.size(); ++i) {
            order.push_back(layers[i]->widget());
            if (i < natives.size()) {
                auto view = std::dynamic_pointer_cast<WebViewWebKit>(natives[i].view.lock());
                if (auto found = view ? holders.find(view.get()) : holders.end(); found != holders.end())
                    order.push_back(found->second.clip);
            }
        }
        for (auto& [key, holder] : holders) {
            if (!gtk_widget_get_visible(holder.clip))
                order.push_back(holder.clip);
        }
        // The transitions over everything.
        if (transitions)
            order.push_back(transitions->widget());
        GtkWidget* previous = nullptr;
        for (GtkWidget* widget : order) {
            if (gtk_widget_get_prev_sibling(widget) != previous)
                gtk_widget_insert_after(widget, stage, previous);
            previous = widget;
        }
    }

    bool queryToolTip(int x, int y, GtkTooltip* tooltip)
    {
        const auto point = toModel(x, y);
        const auto tip = point ? toolTipAt(*model, *point) : std::nullopt;
        if (!tip)
            return false;
        gtk_tooltip_set_text(tooltip, tip->text.c_str());
        const Rect area = toStage(*model, tip->area);
        const GdkRectangle rectangle { int(area.minX()), int(area.minY()), int(std::ceil(area.width())), int(std::ceil(area.height())) };
        gtk_tooltip_set_tip_area(tooltip, &rectangle);
        return true;
    }

    // The window's own shortcuts and the application's key commands come before the page
    // or the text input with the keyboard focus.
    bool keyCommand(GdkEvent* event)
    {
        const auto press = keyPressOf(event);
        if (!press || panels->blocksWindow())
            return false;
        if (auto shortcut = windowShortcutFor(*press)) {
            switch (*shortcut) {
            case WindowShortcut::FullScreen:
                if (gtk_window_is_fullscreen(window))
                    gtk_window_unfullscreen(window);
                else
                    gtk_window_fullscreen(window);
                break;
            case WindowShortcut::Quit:
                if (onClose)
                    onClose();
                break;
            }
            return true;
        }
        const auto requests = Responder::grantedFirstResponderRequests();
        if (!performKeyCommand(*model, press->key, press->modifiers))
            return false;
        accessibles->keyMayOpen();
        // A command that moved the keyboard to a page gives it that page's engine view. One
        // that gave one of the tree's inputs the typing (the address bar) takes the keyboard
        // to its control as the tree follows, and the keys typed meanwhile go to it. One that
        // left the typing where it was (the halo opened) leaves the keyboard where it is.
        if (auto responder = std::dynamic_pointer_cast<View>(Responder::firstResponder());
            responder && Responder::grantedFirstResponderRequests() != requests && responder->window() == model) {
            if (auto* page = dynamic_cast<WebViewWebKit*>(responder.get()))
                gtk_widget_grab_focus(static_cast<GtkWidget*>(page->nativeWidget()));
            else
                accessibles->inputGiven(responder);
        }
        driver.notifyTurn();
        return true;
    }

    // Pointer and key events of the whole window, before any widget sees them.
    bool event(GdkEvent* event)
    {
        const GdkEventType type = gdk_event_get_event_type(event);
        // The keyboard's way through the tree is the tree as the window shows it. A key that
        // goes by the tree acts where the keys before it left things: a Tab typed right after
        // Ctrl+O goes into the launcher, not into the bars and document its first frame is
        // still to cover (the document would take the typing, and that closes the launcher).
        // Typing still waits for the frame.
        if (type == GDK_KEY_PRESS && accessibles->goesByTree(gtk_root_get_focus(GTK_ROOT(window)), event))
            followModelNow();
        else
            followAccessiblesNow();
        if (type == GDK_KEY_PRESS)
            accessibles->keyboardUsed();
        if (type == GDK_KEY_PRESS && !panels->blocksWindow() && accessibles->controlKeyPressed(event))
            return true;
        if (type == GDK_KEY_PRESS && keyCommand(event))
            return true;
        if (type == GDK_KEY_RELEASE) {
            if (auto key = keyReleaseOf(event); key && releaseKeyCommand(*model, *key))
                return true;
        }
        if (type == GDK_KEY_PRESS && !panels->blocksWindow() && accessibles->keyPressed(event))
            return true;
        if (type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE) {
            // The engine has the keyboard while one of its widgets holds the focus; a proxy
            // of the accessible tree types for the stage.
            GtkWidget* focused = gtk_root_get_focus(GTK_ROOT(window));
            if (focused && focused != stage && !accessibles->typesLikeStage(focused) && !accessibles->awaitsInput())
                return false;
            const bool used = keyboard->keyEvent(event);
            return used || accessibles->isTextMirror(focused);
        }
        if (type == GDK_GRAB_BROKEN) {
            pointer.cancel();
            releaseHeldKeyCommands(*model);
            return false;
        }
        if (type != GDK_BUTTON_PRESS && type != GDK_BUTTON_RELEASE && type != GDK_MOTION_NOTIFY && type != GDK_SCROLL)
            return false;
        if (panels->blocksWindow())
            return true;
        // Events of the engine's own pop-ups (a page's drop-down list) are theirs.
        if (gdk_event_get_surface(event) != gtk_native_get_surface(GTK_NATIVE(window)))
            return false;
        // Wheel events carry no position of their own: they happen where the pointer last was.
        double x = 0, y = 0;
        if (gdk_event_get_position(event, &x, &y))
            lastPointer = { x, y };
        else if (lastPointer)
            std::tie(x, y) = std::pair(lastPointer->x, lastPointer->y);
        else
            return false;
        double surfaceX = 0, surfaceY = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window), &surfaceX, &surfaceY);
        double stageX = 0, stageY = 0;
        if (!gtk_widget_translate_coordinates(GTK_WIDGET(window), stage, x - surfaceX, y - surfaceY, &stageX, &stageY))
            return false;
        const auto point = toModel(stageX, stageY);
        const Point unclamped { (stageX - offset.x) / fit, (stageY - offset.y) / fit };
        switch (type) {
        case GDK_BUTTON_PRESS:
            accessibles->pointerPressed();
            // A secondary click on the tree raises the text-selection menu; on a page the
            // engine's own context menu comes.
            if (point && gdk_button_event_get_button(event) == GDK_BUTTON_SECONDARY && !pointer.isOverWebView(*point)) {
                selectionMenu->secondaryClick(*point, { stageX, stageY });
                return true;
            }
            return point ? pointer.pressed(*point, gdk_button_event_get_button(event)) : true;
        case GDK_BUTTON_RELEASE:
            return pointer.released(unclamped, gdk_button_event_get_button(event));
        case GDK_MOTION_NOTIFY:
            return pointer.moved(unclamped);
        case GDK_SCROLL: {
            if (!point)
                return true;
            double dx = 0, dy = 0;
            switch (gdk_scroll_event_get_direction(event)) {
            case GDK_SCROLL_UP:
                dy = -1;
                break;
            case GDK_SCROLL_DOWN:
                dy = 1;
                break;
            case GDK_SCROLL_LEFT:
                dx = -1;
                break;
            case GDK_SCROLL_RIGHT:
                dx = 1;
                break;
            case GDK_SCROLL_SMOOTH:
                gdk_scroll_event_get_deltas(event, &dx, &dy);
                break;
            }
            if ((gdk_event_get_modifier_state(event) & GDK_SHIFT_MASK) && dx == 0)
                std::swap(dx, dy);
            return pointer.scrolled(*point, dx, dy);
        }
        default:
            return false;
        }
    }
};

WindowGtk::WindowGtk(std::shared_ptr<Window> window, RunLoopGLib& driver) : m_impl(std::make_unique<Impl>(std::move(window), driver))
{
    Impl& impl = *m_impl;
    impl.window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(impl.window, "Tellora");
    gtk_window_set_resizable(impl.window, TRUE);
    const Size content = impl.model->bounds().size;
    const int factor = Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Phone ? kPhoneWindowFactor : 1;
    gtk_window_set_default_size(impl.window, int(std::lround(content.width)) * factor, int(std::lround(content.height)) * factor);
    // Typing comes from the desktop's keyboard: none rises over the screen.
    KeyboardNotifications::setTakesScreenRoom(false);

    // The backdrop fills the window (and decides its size, which nothing else holds up); it
    // draws nothing of its own over the window's dark background. The stage lies over it
    // and keeps the screen centred in it.
    GtkWidget* overlay = gtk_overlay_new();
    // The backdrop and the layers are pictures a screen reader has nothing to say of.
    impl.backdrop = GTK_WIDGET(g_object_new(GTK_TYPE_DRAWING_AREA, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
    gtk_widget_set_hexpand(impl.backdrop, TRUE);
    gtk_widget_set_vexpand(impl.backdrop, TRUE);
    useBackdropColour(impl.window);
    gtk_overlay_set_child(GTK_OVERLAY(overlay), impl.backdrop);
    impl.stage = gtk_fixed_new();
    gtk_widget_set_focusable(impl.stage, TRUE);
    // The stage's children are as large as the screen shown; a scroller that never
    // scrolls keeps them from holding the window at that size while it shrinks.
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_EXTERNAL, GTK_POLICY_EXTERNAL);
    gtk_scrolled_window_set_kinetic_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), impl.stage);
    if (auto* viewport = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scroller)); viewport && GTK_IS_VIEWPORT(viewport))
        gtk_viewport_set_scroll_to_focus(GTK_VIEWPORT(viewport), FALSE);
    gtk_widget_set_halign(scroller, GTK_ALIGN_FILL);
    gtk_widget_set_valign(scroller, GTK_ALIGN_FILL);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), scroller);
    impl.scroller = scroller;
    // A wheel turn that a page under the pointer leaves unused (at its end) stops at the
    // stage instead of reaching the scroller, which would shift the whole screen.
    impl.wheelStop = GObjectPtr<GtkEventController>::retain(gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES));
    gtk_widget_add_controller(impl.stage, impl.wheelStop.get());
    impl.signals.push_back(connectSignal(impl.wheelStop.get(), "scroll",
        std::function<gboolean(GtkEventControllerScroll*, double, double)>(
            [](GtkEventControllerScroll*, double, double) -> gboolean { return TRUE; })));
    // Nothing else moves it either (a focused child brought into view, a size change).
    for (GtkAdjustment* adjustment : { gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroller)),
             gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)) }) {
        impl.signals.push_back(connectSignal(adjustment, "value-changed", std::function<void(GtkAdjustment*)>([](GtkAdjustment* moved) {
            if (gtk_adjustment_get_value(moved) != gtk_adjustment_get_lower(moved))
                gtk_adjustment_set_value(moved, gtk_adjustment_get_lower(moved));
        })));
    }
    gtk_window_set_child(impl.window, overlay);

    // Impl outlives every callback below: the window, its controllers and these
    // connections are torn down in the destructor first.
    impl.signals.push_back(connectSignal(
        impl.backdrop, "resize", std::function<void(GtkDrawingArea*, int, int)>([&impl](GtkDrawingArea*, int width, int height) {
            impl.area = { double(width), double(height) };
            // Not inside GTK's own layout pass: the stage's children move on the next idle.
            impl.scheduleUpdate();
        })));

    impl.keyboard = std::make_unique<KeyboardInput>(
        impl.stage, driver, [&impl](const View& view, const Rect& rect) { return impl.toStage(view, rect); });
    impl.pointer.setFocusHandler([&impl] { gtk_widget_grab_focus(impl.stage); });
    impl.accessibles = std::make_unique<AccessibleTreeGtk>(impl.window, impl.stage, impl.model,
        AccessibleTreeGtk::Hooks {
            [&impl](const Rect& rect) { return impl.toStage(*impl.model, rect); }, [&impl] { impl.driver.notifyTurn(); } });
    impl.announcements
        = NotificationCenter::defaultCenter().addObserver(kAccessibilityAnnouncementNotification, [&impl](const Notification& said) {
              if (auto text = said.userInfo.find("text"); text != said.userInfo.end() && text->second.isString())
                  impl.accessibles->announce(text->second.asString());
          });
    impl.focusRequests
        = NotificationCenter::defaultCenter().addObserver(kAccessibilityFocusRequestNotification, [&impl](const Notification& asked) {
              if (auto view = std::const_pointer_cast<View>(asked.senderAs<View>()); view && view->window() == impl.model)
                  impl.accessibles->requestFocus(view);
          });
    impl.panels = std::make_unique<ModalPanels>(impl.window, impl.stage, driver, [&impl](const Rect& rect) {
        return Rect(impl.offset.x + rect.minX() * impl.fit, impl.offset.y + rect.minY() * impl.fit, rect.width() * impl.fit,
            rect.height() * impl.fit);
    });

    impl.events = GObjectPtr<GtkEventController>::retain(gtk_event_controller_legacy_new());
    gtk_event_controller_set_propagation_phase(impl.events.get(), GTK_PHASE_CAPTURE);
    gtk_widget_add_controller(GTK_WIDGET(impl.window), impl.events.get());
    impl.signals.push_back(connectSignal(impl.events.get(), "event",
        std::function<gboolean(GtkEventControllerLegacy*, GdkEvent*)>(
            [&impl](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean { return impl.event(event); })));

    impl.focus = GObjectPtr<GtkEventController>::retain(gtk_event_controller_focus_new());
    gtk_widget_add_controller(impl.stage, impl.focus.get());
    impl.signals.push_back(connectSignal(impl.focus.get(), "enter",
        std::function<void(GtkEventControllerFocus*)>([&impl](GtkEventControllerFocus*) { impl.keyboard->focusIn(); })));
    impl.signals.push_back(connectSignal(impl.focus.get(), "leave",
        std::function<void(GtkEventControllerFocus*)>([&impl](GtkEventControllerFocus*) { impl.keyboard->focusOut(); })));

    gtk_widget_set_has_tooltip(impl.stage, TRUE);
    impl.signals.push_back(connectSignal(impl.stage, "query-tooltip",
        std::function<gboolean(GtkWidget*, int, int, gboolean, GtkTooltip*)>(
            [&impl](GtkWidget*, int x, int y, gboolean, GtkTooltip* tooltip) -> gboolean { return impl.queryToolTip(x, y, tooltip); })));

    impl.selectionMenu = std::make_unique<SelectionMenuGtk>(
        impl.stage, impl.model, [&impl](const Rect& rect) { return impl.toStage(*impl.model, rect); },
        [&impl] { impl.driver.notifyTurn(); });

    impl.signals.push_back(connectSignal(impl.window, "close-request", std::function<gboolean(GtkWindow*)>([&impl](GtkWindow*) -> gboolean {
        if (impl.onClose)
            impl.onClose();
        return TRUE; // The owner decides when the window goes.
    })));
    // A key held down while the window loses the keyboard never comes up here.
    impl.signals.push_back(connectSignal(
        impl.window, "notify::is-active", std::function<void(GtkWindow*, GParamSpec*)>([&impl](GtkWindow* window, GParamSpec*) {
            if (!gtk_window_is_active(window))
                releaseHeldKeyCommands(*impl.model);
        })));

    impl.transitions = std::make_unique<WindowTransitions>(impl.model,
        WindowTransitions::Hooks { [&impl](const Rect& area) { return impl.painter.pictureOf(area); }, [&impl] { impl.requestUpdate(); } });
    gtk_fixed_put(GTK_FIXED(impl.stage), impl.transitions->widget(), 0, 0);
    impl.observerBefore = Animation::setObserver([&impl](const AnimationRecord& record) {
        if (impl.observerBefore)
            impl.observerBefore(record);
        impl.transitions->start(record);
    });
    impl.observer = driver.addTurnObserver([&impl] { impl.requestUpdate(); });
    // An alert or sheet that comes or goes outside a turn (no frame asked for) shows or
    // closes at once, not at whatever update comes next.
    impl.panelWatch = ShownPanels::addObserver([&impl] { impl.scheduleUpdate(); });
    impl.update();
}

WindowGtk::~WindowGtk()
{
    Impl& impl = *m_impl;
    Animation::setObserver(std::move(impl.observerBefore));
    impl.driver.removeTurnObserver(impl.observer);
    ShownPanels::removeObserver(impl.panelWatch);
    impl.pendingUpdate.remove();
    impl.updateWithoutFrame.remove();
    impl.pendingAccessibles.remove();
    if (impl.frameTick != 0)
        gtk_widget_remove_tick_callback(impl.stage, impl.frameTick);
    impl.signals.clear();
    impl.announcements.reset();
    impl.focusRequests.reset();
    impl.accessibles.reset();
    impl.selectionMenu.reset();
    // The engine widgets belong to their web views, which may outlive this window.
    for (auto& [key, holder] : impl.holders) {
        if (gtk_widget_get_parent(holder.widget.get()) == holder.clip)
            gtk_fixed_remove(GTK_FIXED(holder.clip), holder.widget.get());
    }
    impl.holders.clear();
    impl.layers.clear();
    impl.transitions.reset();
    impl.panels.reset();
    impl.keyboard.reset();
    gtk_window_destroy(impl.window);
    Screen::main().setBounds(impl.deviceScreen);
    KeyboardNotifications::setTakesScreenRoom(true);
}

const std::shared_ptr<Window>& WindowGtk::window() const
{
    return m_impl->model;
}

void WindowGtk::present()
{
    m_impl->update();
    gtk_window_present(m_impl->window);
    // Never the bare stage, which a screen reader could only name by its class.
    m_impl->followAccessiblesNow();
    if (!m_impl->accessibles->placeKeyboard())
        gtk_widget_grab_focus(m_impl->stage);
}

void WindowGtk::update()
{
    m_impl->update();
}

void WindowGtk::setCloseHandler(std::function<void()> handler)
{
    m_impl->onClose = std::move(handler);
}

void WindowGtk::resize(int width, int height)
{
    gtk_window_set_default_size(m_impl->window, width, height);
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

std::uint64_t WindowGtk::tilesPainted() const
{
    return m_impl->painter.tilesPainted();
}

double WindowGtk::updateSeconds() const
{
    return m_impl->updateSeconds;
}

void WindowGtk::repaintEverything()
{
    m_impl->painter.invalidate();
    m_impl->scheduleUpdate();
}

std::shared_ptr<Image> WindowGtk::capture() const
{
    const Impl& impl = *m_impl;
    const Size content = impl.model->bounds().size;
    return widgetPicture(impl.stage,
        GRAPHENE_RECT_INIT(float(impl.offset.x), float(impl.offset.y), float(std::round(content.width * impl.fit)),
            float(std::round(content.height * impl.fit))));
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
    gtk_widget_translate_coordinates(m_impl->stage, GTK_WIDGET(m_impl->window), m_impl->offset.x, m_impl->offset.y, &x, &y);
    return { x + surfaceX, y + surfaceY };
}

double WindowGtk::contentScale() const
{
    return m_impl->fit;
}

Point WindowGtk::stageShift() const
{
    auto* scroller = GTK_SCROLLED_WINDOW(m_impl->scroller);
    return { gtk_adjustment_get_value(gtk_scrolled_window_get_hadjustment(scroller)),
        gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(scroller)) };
}

std::vector<void*> WindowGtk::shownPanels() const
{
    std::vector<void*> panels;
    for (GtkWidget* panel : m_impl->panels->shownPanels())
        panels.push_back(panel);
    return panels;
}

std::vector<Rect> WindowGtk::popUpFrames() const
{
    std::vector<GtkWidget*> popovers;
    for (GtkWidget* panel : m_impl->panels->shownPanels()) {
        if (GTK_IS_POPOVER(panel))
            popovers.push_back(panel);
    }
    if (auto* menu = static_cast<GtkWidget*>(m_impl->selectionMenu->popover()))
        popovers.push_back(menu);
    std::vector<Rect> frames;
    for (GtkWidget* popover : popovers) {
        if (auto box = popoverBox(popover, m_impl->stage))
            frames.push_back(m_impl->toTree(*box));
    }
    return frames;
}

Rect WindowGtk::shownArea() const
{
    return m_impl->toTree(windowAreaOf(m_impl->stage));
}

void* WindowGtk::nativeWindow() const
{
    return m_impl->window;
}

bool WindowGtk::isDrawingTransition() const
{
    return m_impl->transitions && m_impl->transitions->isRunning();
}

std::uint64_t WindowGtk::transitionFramesDrawn() const
{
    return m_impl->transitions ? m_impl->transitions->framesDrawn() : 0;
}

bool WindowGtk::isPainting()
{
    return painting;
}

}
