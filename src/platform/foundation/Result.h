#pragma once

// Result<T>: a value or an Error, for the stand-in layer's and the helpers' own fallible
// operations. TRY(expr) returns the error from the enclosing function when expr failed.
// Taking the value of an error (or the error of a value) is a bug and stops the process
// with the error's description (Assertions.h).

#include "platform/foundation/Assertions.h"
#include "platform/foundation/Error.h"

#include <optional>
#include <utility>
#include <variant>

namespace platform {

template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_storage(std::in_place_index<0>, std::move(value)) { }
    Result(Error error) : m_storage(std::in_place_index<1>, std::move(error)) { }

    bool ok() const { return m_storage.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() &
    {
        requireValue();
        return *std::get_if<0>(&m_storage);
    }
    const T& value() const&
    {
        requireValue();
        return *std::get_if<0>(&m_storage);
    }
    T&& value() &&
    {
        requireValue();
        return std::move(*std::get_if<0>(&m_storage));
    }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

    const Error& error() const
    {
        requireError();
        return *std::get_if<1>(&m_storage);
    }
    Error releaseError()
    {
        requireError();
        return std::move(*std::get_if<1>(&m_storage));
    }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

private:
    void requireValue() const
    {
        if (!ok()) [[unlikely]]
            failedInvariant("Result::value() of an error", std::get_if<1>(&m_storage)->localizedDescription());
    }
    void requireError() const
    {
        if (ok()) [[unlikely]]
            failedInvariant("Result::error() of a value", {});
    }

    std::variant<T, Error> m_storage;
};

struct Ok { };

template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Ok) { }
    Result(Error error) : m_error(std::move(error)) { }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const
    {
        if (!m_error) [[unlikely]]
            failedInvariant("Result::error() of a success", {});
        return *m_error;
    }
    Error releaseError()
    {
        (void)error();
        return std::move(*m_error);
    }
    void value() const { }

private:
    std::optional<Error> m_error;
};

}

// Evaluates a Result; on failure returns its error from the enclosing function, otherwise
// yields the value (statement expression, as GCC and Clang provide).
#define TRY(expression)                       \
    ({                                        \
        auto _tryResult = (expression);       \
        if (!_tryResult.ok())                 \
            return _tryResult.releaseError(); \
        std::move(_tryResult).value();        \
    })
