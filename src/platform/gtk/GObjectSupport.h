#pragma once

// Private to the desktop backend's sources: owning pointers for GObjects, signal
// connections that disconnect themselves, and GLib time-outs and async completions as typed
// lambdas. Every C callback that carries a gpointer is turned into a std::function here and
// nowhere else.

#include <gio/gio.h>
#include <glib-object.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <utility>

namespace platform::gtk {

// A strong reference to a GObject; adopt() takes over a reference the caller owns.
template<typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    static GObjectPtr adopt(T* object)
    {
        GObjectPtr pointer;
        pointer.m_object = object;
        return pointer;
    }
    static GObjectPtr retain(T* object)
    {
        if (object)
            g_object_ref(object);
        return adopt(object);
    }
    ~GObjectPtr() { reset(); }
    GObjectPtr(const GObjectPtr& other) : m_object(other.m_object)
    {
        if (m_object)
            g_object_ref(m_object);
    }
    GObjectPtr& operator=(const GObjectPtr& other)
    {
        if (this == &other)
            return *this;
        GObjectPtr copy(other);
        std::swap(m_object, copy.m_object);
        return *this;
    }
    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) { }
    GObjectPtr& operator=(GObjectPtr&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }

    void reset()
    {
        if (auto* object = std::exchange(m_object, nullptr))
            g_object_unref(object);
    }
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object; }

private:
    T* m_object { nullptr };
};

// One signal handler; disconnects when destroyed (or earlier through disconnect()). The
// instance is watched weakly, so a connection that outlives its object stays harmless.
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong id) : m_id(id)
    {
        g_weak_ref_init(&m_instance, instance);
        m_initialised = true;
    }
    ~SignalConnection() { disconnect(); }
    SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }
    SignalConnection& operator=(SignalConnection&& other) noexcept
    {
        if (this == &other)
            return *this;
        disconnect();
        if (other.m_initialised) {
            GObject* instance = static_cast<GObject*>(g_weak_ref_get(&other.m_instance));
            g_weak_ref_init(&m_instance, instance);
            m_initialised = true;
            if (instance)
                g_object_unref(instance);
            m_id = std::exchange(other.m_id, 0);
            g_weak_ref_clear(&other.m_instance);
            other.m_initialised = false;
        }
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;

    void disconnect()
    {
        if (!m_initialised)
            return;
        if (auto* instance = g_weak_ref_get(&m_instance)) {
            if (m_id && g_signal_handler_is_connected(instance, m_id))
                g_signal_handler_disconnect(instance, m_id);
            g_object_unref(instance);
        }
        g_weak_ref_clear(&m_instance);
        m_initialised = false;
        m_id = 0;
    }

private:
    GWeakRef m_instance {};
    gulong m_id { 0 };
    bool m_initialised { false };
};

namespace detail {

template<typename Ret, typename... Args>
struct SignalThunk {
    std::function<Ret(Args...)> handler;

    static Ret call(Args... args, gpointer data) { return static_cast<SignalThunk*>(data)->handler(args...); }
    static void destroy(gpointer data, GClosure*) { delete static_cast<SignalThunk*>(data); }
};

}

// Connects a typed handler; its parameters are the signal's, the instance first, without
// the trailing user data.
template<typename Ret, typename... Args>
[[nodiscard]] SignalConnection connectSignal(gpointer instance, const char* signal, std::function<Ret(Args...)> handler)
{
    using Thunk = detail::SignalThunk<Ret, Args...>;
    auto* thunk = new Thunk { std::move(handler) };
    gulong id = g_signal_connect_data(instance, signal, G_CALLBACK(&Thunk::call), thunk, &Thunk::destroy, GConnectFlags(0));
    return SignalConnection(instance, id);
}

// A GLib source on the default main context, removed when the handle goes away.
class SourceHandle {
public:
    SourceHandle() = default;
    explicit SourceHandle(guint id) : m_id(id) { }
    ~SourceHandle() { remove(); }
    SourceHandle(SourceHandle&& other) noexcept : m_id(std::exchange(other.m_id, 0)) { }
    SourceHandle& operator=(SourceHandle&& other) noexcept
    {
        if (this != &other) {
            remove();
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    SourceHandle(const SourceHandle&) = delete;
    SourceHandle& operator=(const SourceHandle&) = delete;

    void remove()
    {
        if (m_id)
            g_source_remove(m_id);
        m_id = 0;
    }
    // For a handler that ends its own source by answering false.
    void forget() { m_id = 0; }
    bool active() const { return m_id != 0; }

private:
    guint m_id { 0 };
};

// Calls `tick` every `milliseconds` until it answers false or the handle goes away.
[[nodiscard]] inline SourceHandle addTimeout(guint milliseconds, std::function<bool()> tick)
{
    struct Thunk {
        std::function<bool()> tick;
        static gboolean call(gpointer data) { return static_cast<Thunk*>(data)->tick() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; }
        static void destroy(gpointer data) { delete static_cast<Thunk*>(data); }
    };
    return SourceHandle(g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, &Thunk::call, new Thunk { std::move(tick) }, &Thunk::destroy));
}

// Calls `work` once the sources of a higher priority have run, at `priority`, again and
// again until it answers false or the handle goes away.
[[nodiscard]] inline SourceHandle addIdle(gint priority, std::function<bool()> work)
{
    struct Thunk {
        std::function<bool()> work;
        static gboolean call(gpointer data) { return static_cast<Thunk*>(data)->work() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; }
        static void destroy(gpointer data) { delete static_cast<Thunk*>(data); }
    };
    return SourceHandle(g_idle_add_full(priority, &Thunk::call, new Thunk { std::move(work) }, &Thunk::destroy));
}

// Draws a drawing area with `draw` (its cairo context, width and height) until the area goes.
inline void setDrawFunction(GtkDrawingArea* area, std::function<void(cairo_t*, int width, int height)> draw)
{
    struct Thunk {
        std::function<void(cairo_t*, int, int)> draw;
        static void call(GtkDrawingArea*, cairo_t* cairo, int width, int height, gpointer data)
        {
            static_cast<Thunk*>(data)->draw(cairo, width, height);
        }
        static void destroy(gpointer data) { delete static_cast<Thunk*>(data); }
    };
    gtk_drawing_area_set_draw_func(area, &Thunk::call, new Thunk { std::move(draw) }, &Thunk::destroy);
}

// The completion of an async GIO-style call. The handler runs exactly once, also when the
// call was cancelled (its finish function then reports G_IO_ERROR_CANCELLED).
using AsyncHandler = std::function<void(GObject* source, GAsyncResult* result)>;
struct AsyncCompletion {
    GAsyncReadyCallback callback;
    gpointer data;
};
inline AsyncCompletion asyncCompletion(AsyncHandler handler)
{
    struct Thunk {
        static void call(GObject* source, GAsyncResult* result, gpointer data)
        {
            std::unique_ptr<AsyncHandler> handler(static_cast<AsyncHandler*>(data));
            (*handler)(source, result);
        }
    };
    return { &Thunk::call, new AsyncHandler(std::move(handler)) };
}

inline bool isCancelled(const GError* error)
{
    return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// Frees a GError when it goes out of scope.
struct ErrorHolder {
    GError* error { nullptr };
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
    GError** out() { return &error; }
};

}
