#include "platform/gtk/AccessibleTreeGtk.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/FontMapping.h"
#include "platform/gtk/AccessibleNodes.h"
#include "platform/gtk/AccessiblePageFocus.h"
#include "platform/gtk/GObjectSupport.h"
#include "platform/gtk/TextMirrorBuffer.h"
#include "platform/gtk/WebViewWebKit.h"
#include "platform/render/TextInputGeometry.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Event.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

// The proxy: a widget that draws nothing but its focus ring and takes no pointer events.
// Its two actions are the ones a screen reader lists: a tap, and a hold where one opens a
// menu.
struct TelloraAccessibleProxy {
    GtkWidget parent_instance;
    std::function<void(bool hold)>* perform;
};

struct TelloraAccessibleProxyClass {
    GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(TelloraAccessibleProxy, tellora_accessible_proxy, GTK_TYPE_WIDGET)

static void tellora_accessible_proxy_perform(GtkWidget* widget, const char* action, GVariant*)
{
    auto* proxy = reinterpret_cast<TelloraAccessibleProxy*>(widget);
    if (proxy->perform && *proxy->perform)
        (*proxy->perform)(std::strcmp(action, "proxy.menu") == 0);
}

static void tellora_accessible_proxy_finalize(GObject* object)
{
    delete reinterpret_cast<TelloraAccessibleProxy*>(object)->perform;
    G_OBJECT_CLASS(tellora_accessible_proxy_parent_class)->finalize(object);
}

static void tellora_accessible_proxy_class_init(TelloraAccessibleProxyClass* proxyClass)
{
    auto* widgetClass = GTK_WIDGET_CLASS(proxyClass);
    G_OBJECT_CLASS(proxyClass)->finalize = tellora_accessible_proxy_finalize;
    gtk_widget_class_set_css_name(widgetClass, "tellora-proxy");
    gtk_widget_class_install_action(widgetClass, "proxy.activate", nullptr, tellora_accessible_proxy_perform);
    gtk_widget_class_install_action(widgetClass, "proxy.menu", nullptr, tellora_accessible_proxy_perform);
    for (guint key : { GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_ISO_Enter, GDK_KEY_space, GDK_KEY_KP_Space })
        gtk_widget_class_add_binding_action(widgetClass, key, GdkModifierType(0), "proxy.activate", nullptr);
}

static void tellora_accessible_proxy_init(TelloraAccessibleProxy* proxy)
{
    proxy->perform = new std::function<void(bool)>;
    gtk_widget_set_can_target(GTK_WIDGET(proxy), FALSE);
    gtk_widget_set_focusable(GTK_WIDGET(proxy), TRUE);
}

// A text mirror: a text view that lays its text out for a screen reader but never draws
// it (the layers show the text), so that a key does not paint the document twice. Its
// focus ring is drawn around it all the same.
struct TelloraTextMirror {
    GtkTextView parent_instance;
};

struct TelloraTextMirrorClass {
    GtkTextViewClass parent_class;
};

G_DEFINE_TYPE(TelloraTextMirror, tellora_text_mirror, GTK_TYPE_TEXT_VIEW)

static void tellora_text_mirror_snapshot(GtkWidget*, GtkSnapshot*)
{
}

// It lies over its view's frame, never over the whole height of its text (a text view asks
// for that much): a screen reader and the ring take the view's place.
static void tellora_text_mirror_measure(
    GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minimumBaseline, int* naturalBaseline)
{
    *minimum = 0;
    *natural = 0;
    *minimumBaseline = -1;
    *naturalBaseline = -1;
}

static void tellora_text_mirror_class_init(TelloraTextMirrorClass* mirrorClass)
{
    GTK_WIDGET_CLASS(mirrorClass)->snapshot = tellora_text_mirror_snapshot;
    GTK_WIDGET_CLASS(mirrorClass)->measure = tellora_text_mirror_measure;
}

static void tellora_text_mirror_init(TelloraTextMirror*)
{
}

namespace platform::gtk {

namespace {

// How long a screen reader takes to read the control the focus moved to, at most.
constexpr gint64 kFocusSettlesMicroseconds = 400'000;

// Longer than any hold a view waits for before it opens its menu.
constexpr guint kHoldMilliseconds = 800;

// The focus ring, over whatever the layers show; the text mirrors show nothing else. Two
// bands, dark blue outside and white inside: on any background one of them stands out at
// least 3:1 (the white on the dark bars and a selected tab, the blue on the light bars).
// A page draws over the inner band (GTK draws a shadow under the content), so its ring is
// the blue drawn over its edge.
void useProxyStyle()
{
    [[maybe_unused]] static const bool styled = [] {
        auto style = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
        gtk_css_provider_load_from_data(style.get(),
            "tellora-proxy { background: none; }"
            "tellora-proxy:focus-visible, textview.tellora-mirror:focus-visible"
            " { outline: 3px solid #ffffff; outline-offset: -6px; box-shadow: inset 0 0 0 3px #1a5fb4; border-radius: 4px; }"
            "webkitwebview:focus-visible { outline: 3px solid #1a5fb4; outline-offset: -3px; }"
            "textview.tellora-mirror, textview.tellora-mirror > text"
            " { background: none; color: transparent; caret-color: transparent; }"
            "textview.tellora-mirror > text > selection { background: none; color: transparent; }",
            -1);
        gtk_style_context_add_provider_for_display(
            gdk_display_get_default(), GTK_STYLE_PROVIDER(style.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return true;
    }();
}

GtkAccessibleRole roleOf(NodeRole role)
{
    switch (role) {
    case NodeRole::Button:
    // A toggle is a button with its pressed state (GTK 4.8 has no role of its own for it).
    case NodeRole::ToggleButton:
        return GTK_ACCESSIBLE_ROLE_BUTTON;
    case NodeRole::MenuItem:
        return GTK_ACCESSIBLE_ROLE_MENU_ITEM;
    case NodeRole::ListItem:
        return GTK_ACCESSIBLE_ROLE_LIST_ITEM;
    case NodeRole::Tab:
        return GTK_ACCESSIBLE_ROLE_TAB;
    case NodeRole::Switch:
        return GTK_ACCESSIBLE_ROLE_SWITCH;
    case NodeRole::TextField:
    case NodeRole::TextView:
        return GTK_ACCESSIBLE_ROLE_TEXT_BOX;
    case NodeRole::SearchField:
        return GTK_ACCESSIBLE_ROLE_SEARCH_BOX;
    case NodeRole::Label:
        return GTK_ACCESSIBLE_ROLE_LABEL;
    case NodeRole::Alert:
        return GTK_ACCESSIBLE_ROLE_ALERT;
    // A grip between panes is a splitter: a separator that takes the keyboard.
    case NodeRole::Grip:
        return GTK_ACCESSIBLE_ROLE_SEPARATOR;
    case NodeRole::WebPane:
        break;
    }
    return GTK_ACCESSIBLE_ROLE_GENERIC;
}

GtkAccessibleRole roleOf(GroupRole role)
{
    switch (role) {
    case GroupRole::Menu:
        return GTK_ACCESSIBLE_ROLE_MENU;
    case GroupRole::List:
        return GTK_ACCESSIBLE_ROLE_LIST;
    case GroupRole::TabList:
        return GTK_ACCESSIBLE_ROLE_TAB_LIST;
    }
    return GTK_ACCESSIBLE_ROLE_GROUP;
}

bool isText(NodeRole role)
{
    return role == NodeRole::TextField || role == NodeRole::SearchField || role == NodeRole::TextView;
}

// Offsets: GTK counts characters, the model UTF-16 units.
std::size_t charactersToUnits(const std::string& text, int characters)
{
    const char* start = text.c_str();
    const long length = g_utf8_strlen(start, long(text.size()));
    const char* at = g_utf8_offset_to_pointer(start, std::clamp<long>(characters, 0, length));
    return text::utf16Offset(text, std::size_t(at - start));
}

int unitsToCharacters(const std::string& text, std::size_t units)
{
    const std::size_t bytes = std::min(text::utf8Offset(text, units), text.size());
    return int(g_utf8_strlen(text.c_str(), long(bytes)));
}

// What a text view or field holds, and its selection, as the mirror shows them.
struct TextState {
    std::string text;
    TextRange selection;
    bool editable { true };
};

std::optional<TextState> textStateOf(View& view)
{
    if (auto* field = dynamic_cast<TextField*>(&view))
        return TextState { field->isSecureTextEntry() ? field->displayText() : field->text(), field->selectedRange(), field->isEnabled() };
    if (auto* search = dynamic_cast<SearchBar*>(&view))
        return TextState { search->text(), { text::utf16Length(search->text()), 0 }, true };
    return std::nullopt;
}

bool takesText(const View& view)
{
    return dynamic_cast<const TextField*>(&view) || dynamic_cast<const TextView*>(&view) || dynamic_cast<const SearchBar*>(&view);
}

bool replaceText(View& view, TextRange range, const std::string& replacement)
{
    if (auto* field = dynamic_cast<TextField*>(&view))
        return !field->isSecureTextEntry() && field->replaceRange(range, replacement);
    if (auto* textView = dynamic_cast<TextView*>(&view))
        return textView->replaceRange(range, replacement);
    if (auto* search = dynamic_cast<SearchBar*>(&view)) {
        search->setText(textediting::replace(search->text(), textediting::clamp(search->text(), range), replacement));
        return true;
    }
    return false;
}

void selectText(View& view, TextRange range)
{
    if (auto* field = dynamic_cast<TextField*>(&view))
        field->setSelectedRange(range);
    else if (auto* textView = dynamic_cast<TextView*>(&view))
        textView->setSelectedRange(range);
}

// The keys as a person reads them ("Ctrl+R or F5") in the form the property takes
// ("Control+R F5").
std::string keyShortcutsProperty(const std::string& shortcut)
{
    std::string keys;
    std::size_t at = 0;
    while (at <= shortcut.size()) {
        std::size_t end = shortcut.find(" or ", at);
        if (end == std::string::npos)
            end = shortcut.size();
        std::string one = shortcut.substr(at, end - at);
        if (one.rfind("Ctrl+", 0) == 0)
            one = "Control" + one.substr(4);
        keys += (keys.empty() ? "" : " ") + one;
        at = end + 4;
    }
    return keys;
}

bool holdsDocument(GtkWidget* page)
{
    return !WEBKIT_IS_WEB_VIEW(page) || webkit_web_view_get_uri(WEBKIT_WEB_VIEW(page));
}

bool isTabKey(guint keyval)
{
    return keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_KP_Tab;
}

// Arrows move through the items of a menu, list or tab list: back (-1) or on (1); 0 for
// any other key.
int arrowStep(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return -1;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return 1;
    default:
        return 0;
    }
}

// A widget put on the stage lies nowhere until GTK's next layout: one that takes the focus
// meanwhile (the control that took the place of one that went) would tell a screen reader,
// and the ring, that it lies at the origin with no size. It lies at once where the stage
// will lay it out, at its wanted size at `origin` in its parent.
void layOutAtOnce(GtkWidget* widget, const Rect& origin)
{
    if (gtk_widget_get_width(widget) > 0 || !gtk_widget_get_visible(widget))
        return;
    GtkRequisition size;
    gtk_widget_get_preferred_size(widget, &size, nullptr);
    const graphene_point_t at = GRAPHENE_POINT_INIT(float(origin.minX()), float(origin.minY()));
    gtk_widget_allocate(widget, size.width, size.height, -1, gsk_transform_translate(nullptr, &at));
}

// A node from one walk to the next (AccessibleNode::identity).
using NodeKey = std::pair<const void*, int>;
// A page on the focus trail: its widget, with this in place of a segment.
constexpr int kPageOnTrail = -2;

// One node's widget and what GTK was last told of it, so that only changes are told.
struct Proxy {
    NodeKey key;
    NodeRole role { NodeRole::Button };
    std::weak_ptr<View> view;
    std::weak_ptr<BarButtonItem> item;
    // The container it is read in (compared only), or null.
    const View* group { nullptr };
    GObjectPtr<GtkWidget> widget;
    std::vector<SignalConnection> signals;
    AccessibleNode told;
    bool toldOnce { false };
    Rect placed;
    // A text mirror: the text and selection it shows, and whether it is being set from the
    // model (its own edits are then not the person's).
    // A document's mirror follows the view's replacements and keeps no copy of its text.
    TextState mirrored;
    TextMirrorBuffer document;
    bool syncing { false };
    // The look the mirror was given last (its font, margins and alignment), so that its
    // characters lie where the window draws them.
    std::string style;
    GObjectPtr<GtkCssProvider> styleProvider;
};

// A menu, list or tab list: a widget of the stage around its items, holding their proxies,
// so that a screen reader reads them as its items.
struct Group {
    GroupRole role { GroupRole::List };
    std::weak_ptr<View> view;
    GObjectPtr<GtkWidget> widget;
    std::string name;
    bool toldOnce { false };
    // Where it lies on the stage, rounded as its proxies are.
    Rect placed;
};

// A web view's engine widget, named after its pane and page.
struct Page {
    std::weak_ptr<View> view;
    GObjectPtr<GtkWidget> widget;
    std::string label;
    SignalConnection titleChanged;
};

}

using ProxyMap = std::map<NodeKey, std::unique_ptr<Proxy>>;

struct AccessibleTreeGtk::Impl {
    GtkWindow* window;
    GtkWidget* stage;
    std::shared_ptr<Window> model;
    Hooks hooks;
    std::map<std::pair<const void*, int>, std::unique_ptr<Proxy>> proxies;
    std::map<const View*, std::unique_ptr<Group>> groups;
    std::map<const View*, Page> pages;
    // The focus order: focusable proxies and the pages' widgets, in tree order.
    std::vector<GtkWidget*> order;
    std::weak_ptr<Responder> lastResponder;
    SignalConnection focusWatch;
    SignalConnection focusShownWatch;
    // A Tab pressed while a page had the focus: if the focus then leaves the page, it comes
    // to the page's neighbour in the order.
    GtkWidget* tabbedFromPage { nullptr };
    bool tabbedBackwards { false };
    SourceHandle pendingMove;
    // The controls and pages that had the focus, the latest last (compared only, never used
    // once they left the order): when the focused control goes (a bar or panel closed by
    // Escape), the keyboard goes back to where it was before. A control is kept by its
    // node, so that one covered for a while (by the halo it opened) is found again.
    std::vector<NodeKey> trail;
    // The last input was a key: focus moves then show their ring.
    bool keyboardLast { false };
    std::vector<std::pair<std::shared_ptr<Touch>, SourceHandle>> holds;
    // An arrow that scrolled its list on: once the tree has followed, the keyboard goes
    // to the item `step` places from the one it was on.
    struct PendingStep {
        std::weak_ptr<View> from;
        const View* group { nullptr };
        int step { 0 };
    };
    std::optional<PendingStep> pendingStep;
    // A key was pressed that may open something (a command, a control pressed): what opens
    // next takes the keyboard. A pointer press ends the wait.
    bool openingExpected { false };
    // The input a key command gave the typing, while its control is still to come.
    std::weak_ptr<View> awaitedInput;
    // The view that asked for the keyboard as it opened, until it has it.
    std::weak_ptr<View> focusRequest;
    // The controls there were when the key was pressed: only a control that came since is
    // what the key opened (not the panel's field shown again after a while).
    std::set<NodeKey> presentAtKey;
    // The keyboard has had its first place.
    bool started { false };
    // The widget whose description carries the latest announcement, until the focus moves.
    GObjectPtr<GtkWidget> announcedOn;
    // When the focus last moved; the announcements made too soon after, and their turn.
    gint64 lastFocusMove { 0 };
    std::vector<std::string> waitingAnnouncements;
    SourceHandle pendingAnnouncement;
    // The latest words said, and when.
    std::string announced;
    gint64 announcedAt { 0 };

    Impl(GtkWindow* gtkWindow, GtkWidget* stageWidget, std::shared_ptr<Window> viewTree, Hooks treeHooks)
        : window(gtkWindow),
          stage(stageWidget),
          model(std::move(viewTree)),
          hooks(std::move(treeHooks))
    {
        useProxyStyle();
        // Tab past a page's last element: the keyboard goes on to the page's neighbour.
        setPageTabbedOutHandler(gtkWindow, [this](GtkWidget* page, bool backwards) {
            tabbedFromPage = nullptr;
            moveFocus(page, backwards);
        });
        focusWatch = connectSignal(
            gtkWindow, "notify::focus-widget", std::function<void(GObject*, GParamSpec*)>([this](GObject*, GParamSpec*) { focusMoved(); }));
        // GTK hides the ring on its own occasions (a page taking or giving up the focus);
        // for a person on the keyboard it stays until the pointer is used.
        focusShownWatch
            = connectSignal(gtkWindow, "notify::focus-visible", std::function<void(GObject*, GParamSpec*)>([this](GObject*, GParamSpec*) {
                  if (keyboardLast && !gtk_window_get_focus_visible(window))
                      gtk_window_set_focus_visible(window, TRUE);
              }));
    }

    ~Impl()
    {
        setPageTabbedOutHandler(window, {});
        focusWatch.disconnect();
        focusShownWatch.disconnect();
        for (auto& [key, proxy] : proxies)
            gtk_fixed_remove(GTK_FIXED(gtk_widget_get_parent(proxy->widget.get())), proxy->widget.get());
        for (auto& [key, group] : groups)
            gtk_fixed_remove(GTK_FIXED(stage), group->widget.get());
    }

    Proxy* proxyOf(GtkWidget* widget) const
    {
        if (!widget)
            return nullptr;
        for (const auto& [key, proxy] : proxies) {
            if (proxy->widget.get() == widget)
                return proxy.get();
        }
        return nullptr;
    }

    // The page's widget holding `widget`, or null.
    GtkWidget* pageHolding(GtkWidget* widget) const
    {
        for (const auto& [key, page] : pages) {
            if (widget && (widget == page.widget.get() || gtk_widget_is_ancestor(widget, page.widget.get())))
                return page.widget.get();
        }
        return nullptr;
    }

    // The touch path a finger takes: down at the point, and up at once; or, for the menu,
    // held and then taken over (cancelled) as a system's hold would, so that the menu is
    // all it does and its lift taps nothing.
    void touch(Point point, bool hold)
    {
        const double now = Clock::current().now();
        auto finger = std::make_shared<Touch>(model, point, 1, now);
        finger->update(TouchPhase::Began, point, now);
        model->sendEvent(Event(TouchSet { finger }, now));
        if (!hold) {
            lift(finger);
        } else {
            // Raw `this`: the sources go with the Impl.
            holds.emplace_back(finger, addTimeout(kHoldMilliseconds, [this, finger] {
                lift(finger, TouchPhase::Cancelled);
                // The source ends as this answers false; its handle only goes.
                for (auto& held : holds) {
                    if (held.first == finger)
                        held.second.forget();
                }
                std::erase_if(holds, [&](const auto& held) { return held.first == finger; });
                return false;
            }));
        }
        hooks.changed();
    }

    void lift(const std::shared_ptr<Touch>& finger, TouchPhase phase = TouchPhase::Ended)
    {
        const double now = Clock::current().now();
        finger->update(phase, finger->locationInWindow(), now);
        model->sendEvent(Event(TouchSet { finger }, now));
        hooks.changed();
    }

    // A finger down on the grip's middle, moved `dy` points and lifted, as a person drags it.
    void dragGrip(Proxy& proxy, double dy)
    {
        const Rect frame = proxy.told.frame;
        if (frame.isEmpty() || dy == 0)
            return;
        const Point from { frame.midX(), frame.midY() };
        const Point to { from.x, from.y + dy };
        const double now = Clock::current().now();
        auto finger = std::make_shared<Touch>(model, from, 1, now);
        finger->update(TouchPhase::Began, from, now);
        model->sendEvent(Event(TouchSet { finger }, now));
        finger->update(TouchPhase::Moved, to, now);
        model->sendEvent(Event(TouchSet { finger }, now));
        finger->update(TouchPhase::Ended, to, now);
        model->sendEvent(Event(TouchSet { finger }, now));
        hooks.changed();
    }

    void perform(Proxy& proxy, bool hold)
    {
        const Rect frame = proxy.told.frame;
        if (frame.isEmpty())
            return;
        if (keyboardLast)
            expectOpening();
        touch({ frame.midX(), frame.midY() }, hold);
    }

    std::unique_ptr<Proxy> makeProxy(const AccessibleNode& node, GtkWidget* parent)
    {
        auto proxy = std::make_unique<Proxy>();
        proxy->role = node.role;
        proxy->view = node.view;
        proxy->item = node.item;
        const GtkAccessibleRole role = roleOf(node.role);
        if (isText(node.role)) {
            GtkWidget* mirror = GTK_WIDGET(g_object_new(tellora_text_mirror_get_type(), "accessible-role", role, nullptr));
            proxy->widget = GObjectPtr<GtkWidget>::retain(mirror);
            gtk_widget_add_css_class(mirror, "tellora-mirror");
            gtk_widget_set_can_target(mirror, FALSE);
            gtk_widget_set_focusable(mirror, TRUE);
            gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(mirror), GTK_WRAP_WORD_CHAR);
            gtk_accessible_update_property(GTK_ACCESSIBLE(mirror), GTK_ACCESSIBLE_PROPERTY_MULTI_LINE, node.role == NodeRole::TextView, -1);
            watchMirror(*proxy);
        } else {
            GtkWidget* widget = GTK_WIDGET(g_object_new(tellora_accessible_proxy_get_type(), "accessible-role", role, nullptr));
            proxy->widget = GObjectPtr<GtkWidget>::retain(widget);
            Proxy* raw = proxy.get();
            *reinterpret_cast<TelloraAccessibleProxy*>(widget)->perform = [this, raw](bool hold) { perform(*raw, hold); };
            gtk_widget_action_set_enabled(widget, "proxy.menu", FALSE);
        }
        gtk_fixed_put(GTK_FIXED(parent), proxy->widget.get(), 0, 0);
        return proxy;
    }

    // The model's offset of a place in the mirror, as the mirror stands.
    static std::size_t unitsAt(Proxy& proxy, GtkTextBuffer* buffer, const GtkTextIter* at)
    {
        if (proxy.role == NodeRole::TextView)
            return TextMirrorBuffer::unitsAt(buffer, at);
        return charactersToUnits(proxy.mirrored.text, gtk_text_iter_get_offset(at));
    }

    // The mirror's edits (a screen reader's) go to the model, which the mirror then follows.
    void watchMirror(Proxy& proxy)
    {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(proxy.widget.get()));
        Proxy* raw = &proxy;
        proxy.signals.push_back(connectSignal(buffer, "insert-text",
            std::function<void(GtkTextBuffer*, GtkTextIter*, const char*, int)>(
                [this, raw](GtkTextBuffer* edited, GtkTextIter* at, const char* inserted, int length) {
                    if (raw->syncing)
                        return;
                    g_signal_stop_emission_by_name(edited, "insert-text");
                    const std::size_t from = unitsAt(*raw, edited, at);
                    edit(*raw, { from, 0 }, std::string(inserted, length < 0 ? std::strlen(inserted) : std::size_t(length)));
                })));
        proxy.signals.push_back(connectSignal(buffer, "delete-range",
            std::function<void(GtkTextBuffer*, GtkTextIter*, GtkTextIter*)>(
                [this, raw](GtkTextBuffer* edited, GtkTextIter* start, GtkTextIter* end) {
                    if (raw->syncing)
                        return;
                    g_signal_stop_emission_by_name(edited, "delete-range");
                    const std::size_t from = unitsAt(*raw, edited, start);
                    const std::size_t to = unitsAt(*raw, edited, end);
                    edit(*raw, { std::min(from, to), std::max(from, to) - std::min(from, to) }, {});
                })));
        proxy.signals.push_back(connectSignal(buffer, "mark-set",
            std::function<void(GtkTextBuffer*, GtkTextIter*, GtkTextMark*)>(
                [this, raw](GtkTextBuffer* moved, GtkTextIter*, GtkTextMark* mark) {
                    if (raw->syncing || (mark != gtk_text_buffer_get_insert(moved) && mark != gtk_text_buffer_get_selection_bound(moved)))
                        return;
                    GtkTextIter start, end;
                    gtk_text_buffer_get_selection_bounds(moved, &start, &end);
                    const std::size_t from = unitsAt(*raw, moved, &start);
                    const std::size_t to = unitsAt(*raw, moved, &end);
                    const TextRange range { from, to - from };
                    auto view = raw->view.lock();
                    if (!view || (range.location == raw->mirrored.selection.location && range.length == raw->mirrored.selection.length))
                        return;
                    raw->mirrored.selection = range;
                    selectText(*view, range);
                    hooks.changed();
                })));
    }

    void edit(Proxy& proxy, TextRange range, const std::string& replacement)
    {
        auto view = proxy.view.lock();
        if (!view || !proxy.mirrored.editable)
            return;
        if (!view->isFirstResponder())
            view->becomeFirstResponder();
        if (replaceText(*view, range, replacement))
            hooks.changed();
    }

    // The model's text and selection into the mirror, changing only what changed, so that a
    // screen reader hears the typed character rather than the whole text again.
    void followText(Proxy& proxy, View& view)
    {
        if (auto* document = dynamic_cast<TextView*>(&view)) {
            followDocument(proxy, *document);
            return;
        }
        auto state = textStateOf(view);
        if (!state)
            return;
        GtkTextView* mirror = GTK_TEXT_VIEW(proxy.widget.get());
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(mirror);
        proxy.syncing = true;
        if (state->text != proxy.mirrored.text) {
            const std::string& before = proxy.mirrored.text;
            const std::string& after = state->text;
            // Whole characters in common at both ends.
            std::size_t head = 0;
            while (head < before.size() && head < after.size() && before[head] == after[head])
                ++head;
            while (head > 0 && (static_cast<unsigned char>(after[head]) & 0xC0) == 0x80)
                --head;
            std::size_t tail = 0;
            while (tail < before.size() - head && tail < after.size() - head
                && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
                ++tail;
            while (tail > 0 && (static_cast<unsigned char>(after[after.size() - tail]) & 0xC0) == 0x80)
                --tail;
            const int headCharacters = int(g_utf8_strlen(before.c_str(), long(head)));
            const int goneCharacters = int(g_utf8_strlen(before.c_str() + head, long(before.size() - head - tail)));
            GtkTextIter start, end;
            gtk_text_buffer_get_iter_at_offset(buffer, &start, headCharacters);
            gtk_text_buffer_get_iter_at_offset(buffer, &end, headCharacters + goneCharacters);
            if (goneCharacters > 0)
                gtk_text_buffer_delete(buffer, &start, &end);
            if (after.size() - head - tail > 0)
                gtk_text_buffer_insert(buffer, &start, after.c_str() + head, int(after.size() - head - tail));
            proxy.mirrored.text = after;
        }
        if (state->selection.location != proxy.mirrored.selection.location || state->selection.length != proxy.mirrored.selection.length
            || !proxy.toldOnce) {
            GtkTextIter start, end;
            gtk_text_buffer_get_iter_at_offset(buffer, &start, unitsToCharacters(state->text, state->selection.location));
            gtk_text_buffer_get_iter_at_offset(buffer, &end, unitsToCharacters(state->text, state->selection.end()));
            gtk_text_buffer_select_range(buffer, &end, &start);
            proxy.mirrored.selection = state->selection;
        }
        if (state->editable != proxy.mirrored.editable || !proxy.toldOnce) {
            gtk_text_view_set_editable(mirror, state->editable);
            proxy.mirrored.editable = state->editable;
        }
        proxy.syncing = false;
    }

    // The mirror lays its text out as the window draws it: the same face at the window's
    // scale, from the same origin, aligned the same way, so that a screen reader's character
    // positions (and a magnifier following the caret) match the screen. A scrolled document
    // keeps its first lines' places only: GTK 4.8 has no way to give the mirror its offset.
    void placeMirrorText(Proxy& proxy, View& view)
    {
        const auto placement = textinput::placementFor(view);
        if (!placement)
            return;
        const double scale = onStage(Rect(0, 0, 1000, 1000)).width() / 1000;
        const ResolvedFace face = resolveFace(placement->font.name());
        const double size = (placement->font.pointSize() > 0 ? placement->font.pointSize() : 12) * scale;
        const Rect bounds = view.bounds();
        const int left = int(std::lround(std::max(0.0, placement->origin.x - bounds.minX()) * scale));
        const int top = int(std::lround(std::max(0.0, placement->origin.y - bounds.minY()) * scale));
        const double width
            = placement->options.width > 0 ? placement->options.width : bounds.width() - (placement->origin.x - bounds.minX());
        const int right = int(std::lround(std::max(0.0, bounds.width() - (placement->origin.x - bounds.minX()) - width) * scale));
        GtkJustification justification = GTK_JUSTIFY_LEFT;
        if (placement->options.alignment == TextAlignment::Center)
            justification = GTK_JUSTIFY_CENTER;
        else if (placement->options.alignment == TextAlignment::Right)
            justification = GTK_JUSTIFY_RIGHT;
        char css[512];
        std::snprintf(css, sizeof css,
            "textview.tellora-mirror { font-family: \"%s\"; font-size: %.2fpx; font-weight: %d; font-style: %s; }", face.family.c_str(),
            size, face.weight, face.italic ? "italic" : "normal");
        const std::string style = std::string(css) + std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) + ","
            + std::to_string(int(justification));
        if (style == proxy.style)
            return;
        proxy.style = style;
        GtkWidget* mirror = proxy.widget.get();
        if (!proxy.styleProvider) {
            proxy.styleProvider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gtk_style_context_add_provider(gtk_widget_get_style_context(mirror), GTK_STYLE_PROVIDER(proxy.styleProvider.get()),
                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
        gtk_css_provider_load_from_data(proxy.styleProvider.get(), css, -1);
        gtk_text_view_set_left_margin(GTK_TEXT_VIEW(mirror), left);
        gtk_text_view_set_top_margin(GTK_TEXT_VIEW(mirror), top);
        gtk_text_view_set_right_margin(GTK_TEXT_VIEW(mirror), right);
        gtk_text_view_set_justification(GTK_TEXT_VIEW(mirror), justification);
    }

    void followDocument(Proxy& proxy, TextView& view)
    {
        GtkTextView* mirror = GTK_TEXT_VIEW(proxy.widget.get());
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(mirror);
        proxy.syncing = true;
        const std::uint64_t count = view.textReplacementCount();
        const bool textChanged = count != proxy.document.count();
        proxy.document.follow(buffer, view);
        const TextRange selection = view.selectedRange();
        if (textChanged || selection.location != proxy.mirrored.selection.location || selection.length != proxy.mirrored.selection.length
            || !proxy.toldOnce) {
            proxy.document.select(buffer, view, selection);
            proxy.mirrored.selection = selection;
        }
        if (view.isEditable() != proxy.mirrored.editable || !proxy.toldOnce) {
            gtk_text_view_set_editable(mirror, view.isEditable());
            proxy.mirrored.editable = view.isEditable();
        }
        proxy.syncing = false;
    }

    void tell(Proxy& proxy, const AccessibleNode& node)
    {
        GtkWidget* widget = proxy.widget.get();
        auto* accessible = GTK_ACCESSIBLE(widget);
        const AccessibleNode& told = proxy.told;
        const bool first = !proxy.toldOnce;
        if (first || told.name != node.name)
            gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, node.name.c_str(), -1);
        if (first || told.description != node.description) {
            if (node.description.empty())
                gtk_accessible_reset_property(accessible, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
            else
                gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, node.description.c_str(), -1);
        }
        if ((first || told.keyShortcut != node.keyShortcut) && !node.keyShortcut.empty())
            gtk_accessible_update_property(
                accessible, GTK_ACCESSIBLE_PROPERTY_KEY_SHORTCUTS, keyShortcutsProperty(node.keyShortcut).c_str(), -1);
        if (first || told.enabled != node.enabled) {
            gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_DISABLED, !node.enabled, -1);
            gtk_widget_set_sensitive(widget, node.enabled);
        }
        if (first || told.focusable != node.focusable || told.enabled != node.enabled) {
            gtk_widget_set_focusable(widget, node.focusable && node.enabled);
            // Words to read (a label, an alert) are not pressed, nor is a grip: it is dragged.
            if (!isText(node.role))
                gtk_widget_action_set_enabled(widget, "proxy.activate", node.focusable && node.role != NodeRole::Grip);
        }
        if (node.role == NodeRole::Tab && (first || told.selected != node.selected))
            gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_SELECTED, node.selected, -1);
        if (node.role == NodeRole::ToggleButton && (first || told.selected != node.selected))
            gtk_accessible_update_state(
                accessible, GTK_ACCESSIBLE_STATE_PRESSED, node.selected ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
        if (node.role == NodeRole::Switch && (first || told.checked != node.checked))
            gtk_accessible_update_state(
                accessible, GTK_ACCESSIBLE_STATE_CHECKED, node.checked ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
        if (!isText(node.role) && (first || told.holdOpensMenu != node.holdOpensMenu)) {
            gtk_widget_action_set_enabled(widget, "proxy.menu", node.holdOpensMenu);
            gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_HAS_POPUP, node.holdOpensMenu, -1);
        }
        if (node.role == NodeRole::TextField && first) {
            if (auto view = node.view.lock()) {
                if (auto* field = dynamic_cast<TextField*>(view.get()); field && !field->placeholder().empty())
                    gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_PLACEHOLDER, field->placeholder().c_str(), -1);
            }
        }
        proxy.told = node;
        proxy.toldOnce = true;
    }

    // A rectangle in window points on the stage, in whole pixels.
    Rect onStage(const Rect& frame) const
    {
        const Rect placed = hooks.toStage(frame);
        return Rect(std::round(placed.minX()), std::round(placed.minY()), std::max(1.0, std::round(placed.width())),
            std::max(1.0, std::round(placed.height())));
    }

    // Inside its group, a proxy lies where it lies on the stage less the group's place.
    void place(Proxy& proxy, const Rect& frame, const Group* group)
    {
        Rect rounded = onStage(frame);
        if (group)
            rounded = rounded.offsetBy(-group->placed.minX(), -group->placed.minY());
        if (proxy.toldOnce && rounded == proxy.placed)
            return;
        proxy.placed = rounded;
        gtk_fixed_move(GTK_FIXED(gtk_widget_get_parent(proxy.widget.get())), proxy.widget.get(), rounded.minX(), rounded.minY());
        gtk_widget_set_size_request(proxy.widget.get(), int(rounded.width()), int(rounded.height()));
        layOutAtOnce(proxy.widget.get(), rounded);
    }

    // The group of this walk for `wanted`: one kept from the last walk (same view, same
    // role) or a new one, placed around `frame` and named.
    Group& groupFor(const AccessibleGroup& wanted, const Rect& frame, std::map<const View*, std::unique_ptr<Group>>& kept,
        std::vector<GtkWidget*>& stacked)
    {
        auto view = wanted.view.lock();
        if (auto found = kept.find(view.get()); found != kept.end())
            return *found->second;
        std::unique_ptr<Group> group;
        if (auto found = groups.find(view.get());
            found != groups.end() && found->second->role == wanted.role && found->second->view.lock() == view) {
            group = std::move(found->second);
            groups.erase(found);
        } else {
            group = std::make_unique<Group>();
            group->role = wanted.role;
            group->view = view;
            GtkWidget* widget = GTK_WIDGET(g_object_new(GTK_TYPE_FIXED, "accessible-role", roleOf(wanted.role), nullptr));
            group->widget = GObjectPtr<GtkWidget>::retain(widget);
            gtk_widget_set_can_target(widget, FALSE);
            gtk_fixed_put(GTK_FIXED(stage), widget, 0, 0);
        }
        const Rect rounded = onStage(frame);
        if (!group->toldOnce || rounded != group->placed) {
            group->placed = rounded;
            gtk_fixed_move(GTK_FIXED(stage), group->widget.get(), rounded.minX(), rounded.minY());
            gtk_widget_set_size_request(group->widget.get(), int(rounded.width()), int(rounded.height()));
            layOutAtOnce(group->widget.get(), rounded);
        }
        if (!group->toldOnce || group->name != wanted.name) {
            gtk_accessible_update_property(GTK_ACCESSIBLE(group->widget.get()), GTK_ACCESSIBLE_PROPERTY_LABEL, wanted.name.c_str(), -1);
            group->name = wanted.name;
        }
        group->toldOnce = true;
        stacked.push_back(group->widget.get());
        return *kept.emplace(view.get(), std::move(group)).first->second;
    }

    void namePage(const AccessibleNode& node, int number)
    {
        auto view = node.view.lock();
        auto* web = view ? dynamic_cast<WebViewWebKit*>(view.get()) : nullptr;
        if (!web)
            return;
        auto* widget = static_cast<GtkWidget*>(web->nativeWidget());
        Page& page = pages[view.get()];
        if (page.view.lock() != view || page.widget.get() != widget) {
            page = Page {};
            page.view = view;
            page.widget = GObjectPtr<GtkWidget>::retain(widget);
            page.titleChanged = connectSignal(
                widget, "notify::title", std::function<void(GObject*, GParamSpec*)>([this](GObject*, GParamSpec*) { hooks.changed(); }));
        }
        const char* title = WEBKIT_IS_WEB_VIEW(widget) ? webkit_web_view_get_title(WEBKIT_WEB_VIEW(widget)) : nullptr;
        std::string label = node.name.empty() ? "Pane " + std::to_string(number) : node.name;
        if (title && *title)
            label += std::string(": ") + title;
        if (label != page.label) {
            gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
            page.label = label;
        }
    }

    // The node's proxy of the last walk, when it is still the same control in the same
    // place of the tree; otherwise a new one.
    std::unique_ptr<Proxy> takeProxy(const AccessibleNode& node, GtkWidget* parent)
    {
        if (auto found = proxies.find(node.identity()); found != proxies.end() && found->second->role == node.role
            && found->second->view.lock() == node.view.lock() && found->second->item.lock() == node.item.lock()
            && gtk_widget_get_parent(found->second->widget.get()) == parent) {
            auto proxy = std::move(found->second);
            proxies.erase(found);
            return proxy;
        }
        return makeProxy(node, parent);
    }

    void followTextOf(Proxy& proxy, const AccessibleNode& node)
    {
        auto view = isText(node.role) ? node.view.lock() : nullptr;
        if (!view)
            return;
        followText(proxy, *view);
        placeMirrorText(proxy, *view);
    }

    // Whether the node is what opened since the key (the first item of a menu's new ring),
    // or the control that asked for the keyboard: the first of each is kept.
    void noteOpening(const AccessibleNode& node, const Proxy& proxy, const Group* group, GtkWidget*& opened, GtkWidget*& requested) const
    {
        const bool ringItem = node.role == NodeRole::MenuItem && group && group->role == GroupRole::Menu;
        if (!opened && ringItem && openingExpected && !presentAtKey.count(proxy.key))
            opened = proxy.widget.get();
        if (!requested && keyboardLast && !focusRequest.expired() && focusRequest.lock() == node.view.lock())
            requested = proxy.widget.get();
    }

    void update()
    {
        std::vector<NodeKey> covered;
        auto nodes = accessibleNodes(*model, &covered);
        std::map<std::pair<const void*, int>, std::unique_ptr<Proxy>> kept;
        std::map<const View*, std::unique_ptr<Group>> keptGroups;
        // What each widget (the stage, a group) holds, in tree order.
        std::map<GtkWidget*, std::vector<GtkWidget*>> stacked;
        std::vector<GtkWidget*> newOrder;
        std::map<const View*, Page> keptPages;
        // Each group lies around its items.
        std::map<const View*, Rect> groupFrames;
        for (const auto& node : nodes) {
            if (auto view = node.group ? node.group->view.lock() : nullptr)
                groupFrames[view.get()] = groupFrames[view.get()].united(node.frame);
        }
        int pageNumber = 0;
        // What opened since the key and takes the keyboard: the first item of a menu's new
        // ring, or the control that asked for it.
        GtkWidget* opened = nullptr;
        GtkWidget* requested = nullptr;
        std::vector<std::string> alerts;
        for (auto& node : nodes) {
            // GTK 4.8 shows a toggle as a push button in its pressed state, which a screen
            // reader does not say: its name says it too. (Not its description: GTK tells a
            // control's description anew each time it takes the focus, and the screen reader
            // then says it twice.)
            if (node.role == NodeRole::ToggleButton)
                node.name += node.selected ? ", pressed" : ", not pressed";
            if (node.role == NodeRole::WebPane) {
                namePage(node, ++pageNumber);
                if (auto view = node.view.lock(); view && pages.count(view.get())) {
                    newOrder.push_back(pages[view.get()].widget.get());
                    keptPages[view.get()] = std::move(pages[view.get()]);
                    pages.erase(view.get());
                }
                continue;
            }
            const auto key = node.identity();
            if (kept.count(key))
                continue;
            auto groupView = node.group ? node.group->view.lock() : nullptr;
            Group* group = groupView ? &groupFor(*node.group, groupFrames[groupView.get()], keptGroups, stacked[stage]) : nullptr;
            GtkWidget* parent = group ? group->widget.get() : stage;
            std::unique_ptr<Proxy> proxy = takeProxy(node, parent);
            proxy->key = key;
            proxy->group = groupView.get();
            place(*proxy, node.frame, group);
            followTextOf(*proxy, node);
            // A notice is said as it comes (GTK 4.8 tells no one a node showed).
            if (node.role == NodeRole::Alert && !proxy->toldOnce)
                alerts.push_back(node.description.empty() ? node.name : node.name + ". " + node.description);
            tell(*proxy, node);
            stacked[parent].push_back(proxy->widget.get());
            if (node.focusable && node.enabled) {
                newOrder.push_back(proxy->widget.get());
                noteOpening(node, *proxy, group, opened, requested);
            }
            kept.emplace(key, std::move(proxy));
        }
        pages = std::move(keptPages);
        // What opened takes the keyboard, rather than the place the keyboard would go to
        // from a control it covered.
        GtkWidget* openTo = focusIsOurs(gtk_root_get_focus(GTK_ROOT(window))) ? (requested ? requested : opened) : nullptr;
        if (requested)
            focusRequest.reset();
        dropGone(newOrder, kept, openTo != nullptr, covered);
        proxies = std::move(kept);
        for (auto& [key, group] : groups)
            gtk_fixed_remove(GTK_FIXED(stage), group->widget.get());
        groups = std::move(keptGroups);
        order = std::move(newOrder);
        for (const auto& [parent, held] : stacked)
            stack(parent, held);
        if (openTo) {
            openingExpected = false;
            gtk_widget_grab_focus(openTo);
        }
        followResponder();
        finishPendingStep();
        keepOffStage();
        waitingAnnouncements.insert(waitingAnnouncements.end(), alerts.begin(), alerts.end());
        sayWaiting();
    }

    // The keyboard is never left on the bare stage, which a screen reader can only name by
    // its class: it goes back where it was, or to the first control.
    void keepOffStage()
    {
        GtkWidget* focused = gtk_root_get_focus(GTK_ROOT(window));
        if ((focused && focused != stage) || order.empty() || awaitsInput())
            return;
        // At the start, before any input, the keyboard starts at the input that takes the
        // typing, or the first control.
        if (!started) {
            placeKeyboard();
            return;
        }
        if (!keyboardLast)
            return;
        GtkWidget* back = latestOnTrail(order, nullptr, proxies);
        if (!back || !gtk_widget_grab_focus(back))
            moveFocus(nullptr, false);
    }

    void expectOpening()
    {
        openingExpected = true;
        presentAtKey.clear();
        for (const auto& [key, proxy] : proxies)
            presentAtKey.insert(key);
    }

    bool placeKeyboard()
    {
        if (order.empty())
            return false;
        started = true;
        auto* view = dynamic_cast<View*>(Responder::firstResponder().get());
        Proxy* input = view ? findTextProxy(*view) : nullptr;
        return (input && gtk_widget_grab_focus(input->widget.get())) || gtk_widget_grab_focus(order.front());
    }

    // The first responder is one of the window's inputs whose control is still to come (a
    // bar on its way in): the keyboard's typing goes to it meanwhile.
    bool awaitsInput() const
    {
        auto awaited = awaitedInput.lock();
        return awaited && awaited == Responder::firstResponder() && !findTextProxy(*awaited);
    }

    // Said by the screen reader as it is: GTK 4.8 has no call for it, but a screen reader
    // says a new description of the control with the focus. The control gets its own back
    // once the focus leaves it.
    void announce(const std::string& text)
    {
        waitingAnnouncements.push_back(text);
        sayWaiting();
    }

    // Says the announcements waiting, together. Right after the focus moved, the screen
    // reader may not yet have read the control that took it: it would read the words
    // twice, with the control and as the change; they wait until it has.
    void sayWaiting()
    {
        if (waitingAnnouncements.empty() || pendingAnnouncement.active())
            return;
        const gint64 now = g_get_monotonic_time();
        const gint64 settled = lastFocusMove + kFocusSettlesMicroseconds;
        if (now < settled) {
            // Raw `this`: the source goes with the Impl.
            pendingAnnouncement = addTimeout(guint(std::max<gint64>(1, (settled - now) / 1000)), [this] {
                pendingAnnouncement.forget();
                sayWaiting();
                return false;
            });
            return;
        }
        std::string said;
        for (const auto& one : std::exchange(waitingAnnouncements, {}))
            said += (said.empty() ? "" : ". ") + one;
        GtkWidget* focused = gtk_root_get_focus(GTK_ROOT(window));
        if (!focused)
            focused = stage;
        restoreAnnounced();
        gtk_accessible_update_property(GTK_ACCESSIBLE(focused), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, said.c_str(), -1);
        announcedOn = GObjectPtr<GtkWidget>::retain(focused);
        announced = said;
        announcedAt = now;
    }

    // The control carrying the latest announcement goes: said so recently, the screen
    // reader may not have read it yet, and it is said again where the focus goes.
    void carrierGoes(GtkWidget* widget)
    {
        if (widget != announcedOn.get())
            return;
        announcedOn = {};
        if (g_get_monotonic_time() < announcedAt + kFocusSettlesMicroseconds)
            waitingAnnouncements.insert(waitingAnnouncements.begin(), announced);
    }

    void restoreAnnounced()
    {
        GtkWidget* carrier = announcedOn.get();
        if (!carrier)
            return;
        Proxy* proxy = proxyOf(carrier);
        if (proxy && !proxy->told.description.empty())
            gtk_accessible_update_property(
                GTK_ACCESSIBLE(carrier), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, proxy->told.description.c_str(), -1);
        else
            gtk_accessible_reset_property(GTK_ACCESSIBLE(carrier), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
        announcedOn = {};
    }

    // The items of the group `group` in the order, which is the order they lie in.
    std::vector<GtkWidget*> itemsOf(const View* group) const
    {
        std::vector<GtkWidget*> items;
        for (GtkWidget* widget : order) {
            if (Proxy* item = proxyOf(widget); item && item->group == group && !isText(item->role))
                items.push_back(widget);
        }
        return items;
    }

    void finishPendingStep()
    {
        if (!pendingStep)
            return;
        const PendingStep pending = *std::exchange(pendingStep, std::nullopt);
        const auto items = itemsOf(pending.group);
        if (items.empty())
            return;
        auto from = pending.from.lock();
        auto at = std::find_if(items.begin(), items.end(), [&](GtkWidget* widget) { return proxyOf(widget)->view.lock() == from; });
        const auto count = std::ptrdiff_t(items.size());
        const std::ptrdiff_t next = at == items.end() ? (pending.step > 0 ? count - 1 : 0) : (at - items.begin()) + pending.step;
        gtk_widget_grab_focus(items[std::size_t(std::clamp<std::ptrdiff_t>(next, 0, count - 1))]);
    }

    // The scrolled view an item of a list lies in, or null.
    static ScrollView* enclosingScrollView(const View& view)
    {
        for (View* above = view.superview().get(); above; above = above->superview().get()) {
            if (auto* scroller = dynamic_cast<ScrollView*>(above))
                return scroller;
        }
        return nullptr;
    }

    // Whether `proxy` is an item of a list (not a menu or tab list).
    bool isListItem(const Proxy& proxy) const
    {
        auto found = proxy.group ? groups.find(proxy.group) : groups.end();
        return found != groups.end() && found->second->role == GroupRole::List;
    }

    // A list item that takes the focus comes wholly into sight: its row scrolls.
    void reveal(const Proxy& proxy)
    {
        auto view = proxy.view.lock();
        ScrollView* scroller = view && isListItem(proxy) ? enclosingScrollView(*view) : nullptr;
        if (!scroller)
            return;
        const Rect frame = view->convertRectToView(view->bounds(), nullptr);
        const Rect sight = scroller->convertRectToView(scroller->bounds(), nullptr).intersection(model->bounds());
        if (sight.isEmpty())
            return;
        auto along = [](double minimum, double maximum, double shownMinimum, double shownMaximum) {
            if (maximum - minimum > shownMaximum - shownMinimum)
                return 0.0;
            if (minimum < shownMinimum)
                return minimum - shownMinimum;
            return maximum > shownMaximum ? maximum - shownMaximum : 0.0;
        };
        const double dx = along(frame.minX(), frame.maxX(), sight.minX(), sight.maxX());
        const double dy = along(frame.minY(), frame.maxY(), sight.minY(), sight.maxY());
        scrollBy(*scroller, dx, dy);
    }

    // Scrolls within the content; whether it moved.
    bool scrollBy(ScrollView& scroller, double dx, double dy)
    {
        const Point offset = scroller.contentOffset();
        const Point most = scroller.maximumContentOffset();
        const Point to { std::clamp(offset.x + dx, 0.0, std::max(0.0, most.x)), std::clamp(offset.y + dy, 0.0, std::max(0.0, most.y)) };
        if (to == offset)
            return false;
        scroller.setContentOffset(to);
        hooks.changed();
        return true;
    }

    // At the end of the items in sight of a list that scrolls: the list scrolls on by one
    // item, and the keyboard follows once the tree has. Whether the list scrolls at all.
    bool scrollPast(const Proxy& proxy, int step)
    {
        auto view = proxy.view.lock();
        ScrollView* scroller = view && isListItem(proxy) ? enclosingScrollView(*view) : nullptr;
        if (!scroller)
            return false;
        const Size content = scroller->contentSize();
        const Rect shown = scroller->bounds();
        const bool across = content.width > shown.width() + 0.5;
        if (!across && content.height <= shown.height() + 0.5)
            return false;
        const Rect frame = view->frame();
        if (scrollBy(*scroller, across ? step * frame.width() : 0, across ? 0 : step * frame.height()))
            pendingStep = PendingStep { proxy.view, proxy.group, step };
        return true;
    }

    // Proxies whose views left: a focused one hands the focus on, so that the keyboard never
    // loses it: to the control that took its place (a button that turned into another), or
    // back to where the keyboard was before (what Escape closed is gone), or to what now
    // stands in its place in the order.
    void dropGone(const std::vector<GtkWidget*>& newOrder, ProxyMap& kept, bool focusGoesElsewhere, const std::vector<NodeKey>& covered)
    {
        GtkWidget* focused = focusGoesElsewhere ? nullptr : gtk_root_get_focus(GTK_ROOT(window));
        for (auto& [key, proxy] : proxies) {
            GtkWidget* widget = proxy->widget.get();
            // The control that opened what is still on its way (a ring that spreads after a
            // moment) keeps the keyboard until it comes, though it is covered meanwhile: the
            // keyboard goes nowhere else in between.
            if (widget == focused && openingExpected && gtk_widget_get_parent(widget) == stage && !kept.count(key)
                && std::find(covered.begin(), covered.end(), key) != covered.end()) {
                kept.emplace(key, std::move(proxy));
                continue;
            }
            if (widget == focused) {
                const auto at = std::find(order.begin(), order.end(), widget) - order.begin();
                GtkWidget* next = nullptr;
                for (const auto& [keptKey, other] : kept) {
                    if (other->told.frame == proxy->told.frame
                        && std::find(newOrder.begin(), newOrder.end(), other->widget.get()) != newOrder.end())
                        next = other->widget.get();
                }
                // Or the same control built anew (a row that rebuilt its items): the same
                // role and name in the same container.
                for (const auto& [keptKey, other] : kept) {
                    if (!next && other->group && other->group == proxy->group && other->role == proxy->role
                        && other->told.name == proxy->told.name && !other->told.name.empty()
                        && std::find(newOrder.begin(), newOrder.end(), other->widget.get()) != newOrder.end())
                        next = other->widget.get();
                }
                // Or what just took the typing (the page or document a launcher item
                // opened), before where the keyboard was before.
                if (!next) {
                    next = newResponderPlace(newOrder, kept);
                    if (next && !gtk_widget_grab_focus(next))
                        next = nullptr;
                }
                if (!next)
                    next = latestOnTrail(newOrder, widget, kept);
                if (!next)
                    next = newOrder.empty() ? stage : newOrder[std::min<std::size_t>(std::size_t(at), newOrder.size() - 1)];
                gtk_widget_grab_focus(next);
            }
            carrierGoes(widget);
            gtk_fixed_remove(GTK_FIXED(gtk_widget_get_parent(widget)), widget);
        }
        proxies.clear();
    }

    // The engine widget of `view`, when it is one of the window's pages; or null.
    GtkWidget* pageWidgetOf(const View* view) const
    {
        const auto found = view ? pages.find(view) : pages.end();
        return found != pages.end() ? found->second.widget.get() : nullptr;
    }

    // The control (in `inOrder`) of a first responder new since the last walk: its page, or
    // its text mirror among `held`; or null.
    GtkWidget* newResponderPlace(
        const std::vector<GtkWidget*>& inOrder, const std::map<std::pair<const void*, int>, std::unique_ptr<Proxy>>& held) const
    {
        auto responder = Responder::firstResponder();
        auto* view = dynamic_cast<View*>(responder.get());
        if (!view || responder == lastResponder.lock())
            return nullptr;
        GtkWidget* place = pageWidgetOf(view);
        for (const auto& [key, proxy] : held) {
            if (!place && isText(proxy->role) && proxy->view.lock().get() == view)
                place = proxy->widget.get();
        }
        return place && std::find(inOrder.begin(), inOrder.end(), place) != inOrder.end() ? place : nullptr;
    }

    // Whether the focus is the window's own (the stage, a proxy, a page), not a dialog's.
    bool focusIsOurs(GtkWidget* focused) const { return !focused || focused == stage || gtk_widget_is_ancestor(focused, stage); }

    // The latest widget on the trail still in `inOrder` (the controls found in `held`),
    // other than `leaving`; or null.
    GtkWidget* latestOnTrail(const std::vector<GtkWidget*>& inOrder, GtkWidget* leaving, const ProxyMap& held) const
    {
        for (auto at = trail.rbegin(); at != trail.rend(); ++at) {
            GtkWidget* widget = nullptr;
            if (at->second == kPageOnTrail)
                widget = static_cast<GtkWidget*>(const_cast<void*>(at->first));
            else if (auto found = held.find(*at); found != held.end())
                widget = found->second->widget.get();
            if (widget && widget != leaving && std::find(inOrder.begin(), inOrder.end(), widget) != inOrder.end())
                return widget;
        }
        return nullptr;
    }

    // After the layers and web views (or in their group), in tree order.
    static void stack(GtkWidget* parent, const std::vector<GtkWidget*>& stacked)
    {
        GtkWidget* previous = nullptr;
        for (GtkWidget* child = gtk_widget_get_first_child(parent); child; child = gtk_widget_get_next_sibling(child)) {
            if (std::find(stacked.begin(), stacked.end(), child) == stacked.end())
                previous = child;
        }
        for (GtkWidget* widget : stacked) {
            if (gtk_widget_get_prev_sibling(widget) != previous)
                gtk_widget_insert_after(widget, parent, previous);
            previous = widget;
        }
    }

    // A new first responder takes the keyboard focus to its proxy, when the focus is the
    // tree's.
    void followResponder()
    {
        auto responder = Responder::firstResponder();
        GtkWidget* focused = gtk_root_get_focus(GTK_ROOT(window));
        // The same responder, unless the window took the focus back to the stage (as after
        // a key command), which would leave the keyboard's place without its ring. A person
        // on the pointer keeps the focus where the pointer put it: taking it from the stage
        // during a press would cancel the press.
        if (responder == lastResponder.lock() && (focused != stage || !keyboardLast))
            return;
        auto* view = dynamic_cast<View*>(responder.get());
        // A page that took the typing (one a launcher item opened) takes a person's keyboard
        // once it can: not while the launcher still covers it.
        if (GtkWidget* page = keyboardLast ? pageWidgetOf(view) : nullptr) {
            if (pageHolding(focused) == page
                || (focusIsOurs(focused) && std::find(order.begin(), order.end(), page) != order.end() && gtk_widget_grab_focus(page)))
                lastResponder = responder;
            return;
        }
        // An input whose control is still to come (a bar on its way in): the keyboard waits
        // for it, rather than go back to where it was and take the typing back there.
        if (keyboardLast && view && view->window() == model && takesText(*view) && !findTextProxy(*view))
            return;
        lastResponder = responder;
        if (!view || !findTextProxy(*view)) {
            // No control of its own: the keyboard stays on the control it was on, or goes
            // back to the one before, if that is still there.
            if (keyboardLast && focused == stage) {
                if (GtkWidget* back = latestOnTrail(order, nullptr, proxies))
                    gtk_widget_grab_focus(back);
            }
            return;
        }
        if (focused && focused != stage && !proxyOf(focused) && !(keyboardLast && pageHolding(focused)))
            return;
        for (const auto& [key, proxy] : proxies) {
            if (isText(proxy->role) && proxy->view.lock().get() == view) {
                if (focused != proxy->widget.get())
                    gtk_widget_grab_focus(proxy->widget.get());
                return;
            }
        }
    }

    Proxy* findTextProxy(const View& view) const
    {
        for (const auto& [key, proxy] : proxies) {
            if (isText(proxy->role) && proxy->view.lock().get() == &view)
                return proxy.get();
        }
        return nullptr;
    }

    void focusMoved()
    {
        GtkWidget* focused = gtk_root_get_focus(GTK_ROOT(window));
        lastFocusMove = g_get_monotonic_time();
        if (announcedOn.get() && announcedOn.get() != focused) {
            // Words given to the control just before the focus left it are said again
            // where the focus went: the screen reader takes the focus first, and drops what
            // it had not yet said of the control left behind.
            const bool unsaid = lastFocusMove < announcedAt + kFocusSettlesMicroseconds;
            restoreAnnounced();
            if (unsaid) {
                waitingAnnouncements.insert(waitingAnnouncements.begin(), announced);
                sayWaiting();
            }
        }
        std::optional<NodeKey> place;
        if (Proxy* proxy = proxyOf(focused))
            place = proxy->key;
        else if (GtkWidget* page = pageHolding(focused))
            place = NodeKey { page, kPageOnTrail };
        if (place) {
            std::erase(trail, *place);
            trail.push_back(*place);
            constexpr std::size_t kTrailLength = 32;
            if (trail.size() > kTrailLength)
                trail.erase(trail.begin());
        }
        if (keyboardLast && !gtk_window_get_focus_visible(window))
            gtk_window_set_focus_visible(window, TRUE);
        if (Proxy* proxy = proxyOf(focused); proxy && keyboardLast)
            reveal(*proxy);
        if (Proxy* proxy = proxyOf(focused); proxy && isText(proxy->role)) {
            auto view = proxy->view.lock();
            if (view && !view->isFirstResponder() && view->becomeFirstResponder()) {
                lastResponder = Responder::firstResponder();
                hooks.changed();
            }
        }
        if (tabbedFromPage && pageHolding(focused) != tabbedFromPage) {
            GtkWidget* from = std::exchange(tabbedFromPage, nullptr);
            const bool backwards = tabbedBackwards;
            // Not while GTK is still moving the focus.
            pendingMove = SourceHandle(g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer data) -> gboolean {
                    auto* move = static_cast<std::function<void()>*>(data);
                    (*move)();
                    return G_SOURCE_REMOVE;
                },
                new std::function<void()>([this, from, backwards] {
                    pendingMove.forget();
                    moveFocus(from, backwards);
                }),
                [](gpointer data) { delete static_cast<std::function<void()>*>(data); }));
        }
    }

    // To the widget after (or before) `from` in the order, round and round.
    void moveFocus(GtkWidget* from, bool backwards)
    {
        if (order.empty())
            return;
        const auto found = std::find(order.begin(), order.end(), from);
        std::size_t next = 0;
        if (found == order.end())
            next = backwards ? order.size() - 1 : 0;
        else if (backwards)
            next = (std::size_t(found - order.begin()) + order.size() - 1) % order.size();
        else
            next = (std::size_t(found - order.begin()) + 1) % order.size();
        gtk_window_set_focus_visible(window, TRUE);
        // One that cannot take the focus now (a page under the launcher) is passed over, so
        // that the focus never stays where it was.
        for (std::size_t tried = 0; tried < order.size(); ++tried) {
            GtkWidget* target = order[next];
            if (pageHolding(target)) {
                if (gtk_widget_child_focus(target, backwards ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD)) {
                    // Going back, the engine may leave the focus on a widget of its own
                    // that takes no keys: the page's view takes it, on the element chosen.
                    if (gtk_root_get_focus(GTK_ROOT(window)) != target)
                        gtk_widget_grab_focus(target);
                    return;
                }
                if (gtk_widget_grab_focus(target))
                    return;
            } else if (gtk_widget_grab_focus(target)) {
                return;
            }
            next = backwards ? (next + order.size() - 1) % order.size() : (next + 1) % order.size();
        }
    }

    // Where the keyboard is in the order now: the focused proxy or page, or the first
    // responder's proxy while the stage has the focus.
    GtkWidget* currentInOrder(GtkWidget* focused) const
    {
        if (GtkWidget* page = pageHolding(focused))
            return page;
        if (focused != stage)
            return focused;
        auto* view = dynamic_cast<View*>(Responder::firstResponder().get());
        for (const auto& [key, proxy] : proxies) {
            if (view && proxy->view.lock().get() == view && isText(proxy->role))
                return proxy->widget.get();
        }
        return nullptr;
    }

    // Only while its view takes the typing: a document the launcher covers takes no tab.
    bool typesIntoTextView(GtkWidget* focused) const
    {
        if (Proxy* proxy = proxyOf(focused)) {
            auto view = proxy->view.lock();
            return proxy->role == NodeRole::TextView && view && view->isFirstResponder();
        }
        if (focused != stage)
            return false;
        auto* textView = dynamic_cast<TextView*>(Responder::firstResponder().get());
        return textView && textView->window() == model;
    }

    bool keyPressed(GdkEvent* event)
    {
        const guint keyval = gdk_key_event_get_keyval(event);
        const auto state = GdkModifierType(gdk_event_get_modifier_state(event));
        if (!isTabKey(keyval)) {
            tabbedFromPage = nullptr;
            return arrowPressed(keyval, state);
        }
        const bool backwards = (state & GDK_SHIFT_MASK) || keyval == GDK_KEY_ISO_Left_Tab;
        const bool leaving = state & GDK_CONTROL_MASK;
        GtkWidget* focused = gtk_root_get_focus(GTK_ROOT(window));
        if (GtkWidget* page = pageHolding(focused); page && !leaving) {
            // A pane that never loaded a page holds no document: nothing to go through, and
            // no script of ours to hand the Tab on, so the engine would keep it.
            if (!holdsDocument(page)) {
                tabbedFromPage = nullptr;
                moveFocus(page, backwards);
                return true;
            }
            // The page moves through its own elements, and hands the focus on at its end.
            tabbedFromPage = page;
            tabbedBackwards = backwards;
            return false;
        }
        // Tab types a tab into the document; Control+Tab leaves it.
        if (!leaving && typesIntoTextView(focused))
            return false;
        // Dialogs and popovers over the window move their own focus.
        if (focused && focused != stage && !gtk_widget_is_ancestor(focused, stage))
            return false;
        tabbedFromPage = nullptr;
        moveFocus(currentInOrder(focused), backwards);
        return true;
    }

    // An arrow on an item of a menu, list or tab list goes to the item before or after it
    // there, round and round.
    bool arrowPressed(guint keyval, GdkModifierType state)
    {
        const int step = arrowStep(keyval);
        if (step == 0 || (state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK)))
            return false;
        Proxy* proxy = proxyOf(gtk_root_get_focus(GTK_ROOT(window)));
        if (proxy && proxy->role == NodeRole::Grip
            && (keyval == GDK_KEY_Up || keyval == GDK_KEY_KP_Up || keyval == GDK_KEY_Down || keyval == GDK_KEY_KP_Down)) {
            dragGrip(*proxy, step * proxy->told.arrowDragStep);
            return true;
        }
        if (!proxy || !proxy->group || isText(proxy->role))
            return false;
        const auto items = itemsOf(proxy->group);
        const auto at = std::find(items.begin(), items.end(), proxy->widget.get());
        if (at == items.end())
            return false;
        const auto count = std::ptrdiff_t(items.size());
        const std::ptrdiff_t next = (at - items.begin()) + step;
        // A list longer than its sight scrolls on at either end (and stops at its ends).
        if ((next < 0 || next >= count) && scrollPast(*proxy, step))
            return true;
        gtk_widget_grab_focus(items[std::size_t((next + count) % count)]);
        return true;
    }

    bool controlKeyPressed(GdkEvent* event)
    {
        const guint keyval = gdk_key_event_get_keyval(event);
        const auto state
            = GdkModifierType(gdk_event_get_modifier_state(event)) & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK);
        Proxy* proxy = proxyOf(gtk_root_get_focus(GTK_ROOT(window)));
        if (!proxy || isText(proxy->role) || !proxy->told.enabled)
            return false;
        const bool menuKey = (keyval == GDK_KEY_Menu && state == 0) || (keyval == GDK_KEY_F10 && state == GDK_SHIFT_MASK);
        if (menuKey && proxy->told.holdOpensMenu) {
            perform(*proxy, true);
            return true;
        }
        if (keyval == GDK_KEY_F2 && state == 0 && proxy->role == NodeRole::ListItem)
            return editName(*proxy);
        return false;
    }

    // The name field of a list item takes the typing with its name selected, as after a
    // tap on it; the walk then gives it a proxy, which takes the keyboard.
    bool editName(const Proxy& proxy)
    {
        auto view = proxy.view.lock();
        if (!view)
            return false;
        for (const auto& subview : view->subviews()) {
            auto field = std::dynamic_pointer_cast<TextField>(subview);
            if (!field || field->isHidden() || !field->isEnabled() || !field->isUserInteractionEnabled())
                continue;
            if (field->becomeFirstResponder())
                field->setSelectedRange({ 0, text::utf16Length(field->text()) });
            hooks.changed();
            return true;
        }
        return false;
    }

    // Only a text mirror types: a key on any other control is that control's (Enter and
    // space press it) or nobody's, never typing for a field that has no focus.
    bool typesLikeStage(GtkWidget* focused) const
    {
        Proxy* proxy = proxyOf(focused);
        return proxy && isText(proxy->role);
    }
};

AccessibleTreeGtk::AccessibleTreeGtk(GtkWindow* window, GtkWidget* stage, std::shared_ptr<Window> model, Hooks hooks)
    : m_impl(std::make_unique<Impl>(window, stage, std::move(model), std::move(hooks)))
{
}

AccessibleTreeGtk::~AccessibleTreeGtk() = default;

void AccessibleTreeGtk::update()
{
    m_impl->update();
}

bool AccessibleTreeGtk::typesLikeStage(GtkWidget* focused) const
{
    return m_impl->typesLikeStage(focused);
}

bool AccessibleTreeGtk::goesByTree(GtkWidget* focused, GdkEvent* event) const
{
    Proxy* proxy = m_impl->proxyOf(focused);
    return isTabKey(gdk_key_event_get_keyval(event)) || (proxy && !isText(proxy->role));
}

bool AccessibleTreeGtk::isTextMirror(GtkWidget* focused) const
{
    Proxy* proxy = m_impl->proxyOf(focused);
    return proxy && isText(proxy->role);
}

bool AccessibleTreeGtk::keyPressed(GdkEvent* event)
{
    return m_impl->keyPressed(event);
}

bool AccessibleTreeGtk::controlKeyPressed(GdkEvent* event)
{
    return m_impl->controlKeyPressed(event);
}

bool AccessibleTreeGtk::placeKeyboard()
{
    return m_impl->placeKeyboard();
}

void AccessibleTreeGtk::requestFocus(std::weak_ptr<View> view)
{
    m_impl->focusRequest = std::move(view);
}

void AccessibleTreeGtk::keyMayOpen()
{
    m_impl->expectOpening();
}

void AccessibleTreeGtk::inputGiven(const std::shared_ptr<View>& input)
{
    m_impl->awaitedInput.reset();
    if (input && input->window() == m_impl->model && takesText(*input) && !m_impl->findTextProxy(*input))
        m_impl->awaitedInput = input;
}

bool AccessibleTreeGtk::awaitsInput() const
{
    return m_impl->keyboardLast && m_impl->awaitsInput();
}

void AccessibleTreeGtk::announce(const std::string& text)
{
    m_impl->announce(text);
}

void AccessibleTreeGtk::pointerPressed()
{
    m_impl->awaitedInput.reset();
    m_impl->openingExpected = false;
    m_impl->tabbedFromPage = nullptr;
    m_impl->keyboardLast = false;
    gtk_window_set_focus_visible(m_impl->window, FALSE);
}

void AccessibleTreeGtk::keyboardUsed()
{
    m_impl->keyboardLast = true;
    m_impl->openingExpected = false;
    if (!gtk_window_get_focus_visible(m_impl->window))
        gtk_window_set_focus_visible(m_impl->window, TRUE);
}

}
