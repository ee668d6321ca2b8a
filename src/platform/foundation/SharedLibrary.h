#pragma once

// Libraries that only one feature needs (the sound server's client, the MP3 decoder, the
// SVG renderer) are opened when that feature is first used rather than when the program
// starts, so a start does not pay for loading them and everything they bring along. A
// library is opened by its runtime name (its soname) and the functions a feature calls are
// resolved into a typed table of pointers, once for the whole program. A library or a
// function that is missing becomes an error naming it, which the feature reports the way
// it reports any other failure of that library.
//
//     struct Decoder {
//         decltype(&::decoder_open) open {};
//     };
//     Result<void> bindDecoder(const SharedLibrary& library, Decoder& decoder)
//     {
//         return library.resolve(decoder.open, TELLORA_SYMBOL(decoder_open));
//     }
//     constinit LibraryFunctions<Decoder> decoder("libdecoder.so.1", bindDecoder);
//     ...
//     auto& functions = decoder.get(); // a Result<Decoder>

#include "platform/foundation/Result.h"

#include <mutex>
#include <string>

// The name the loader knows a function by: some headers map a function's name onto a
// versioned symbol with a macro (mpg123_param is mpg123_param2), and the table's type,
// taken from the header, must match the symbol looked up.
#define TELLORA_SYMBOL(function) TELLORA_SYMBOL_TEXT(function)
#define TELLORA_SYMBOL_TEXT(function) #function

namespace platform {

class SharedLibrary {
public:
    // The library with this soname (or path), every symbol bound now so that a library
    // that does not fit fails here rather than in the middle of its work. Libraries are
    // never closed: those we open start threads and register handlers that outlive any
    // one use.
    static Result<SharedLibrary> open(const std::string& name);

    const std::string& name() const { return m_name; }

    // The function `symbol` of this library, as a pointer of the caller's type.
    template<typename Function>
    Result<void> resolve(Function*& function, const char* symbol) const
    {
        auto found = TRY(address(symbol));
        function = reinterpret_cast<Function*>(found);
        return {};
    }

private:
    SharedLibrary(std::string name, void* handle) : m_name(std::move(name)), m_handle(handle) { }

    Result<void*> address(const char* symbol) const;

    std::string m_name;
    void* m_handle { nullptr };
};

// A table of one library's functions, loaded by the first get() (from any thread; the
// others wait for it) and kept, failure included, for every later call. The table is
// never destroyed: threads that run on while the program exits (a network thread ending
// its transfers) still call through it after static objects are gone.
template<typename Table>
class LibraryFunctions {
public:
    using Bind = Result<void> (*)(const SharedLibrary&, Table&);

    constexpr LibraryFunctions(const char* name, Bind bind) : m_name(name), m_bind(bind) { }
    LibraryFunctions(const LibraryFunctions&) = delete;
    LibraryFunctions& operator=(const LibraryFunctions&) = delete;

    const Result<Table>& get()
    {
        std::call_once(m_once, [this] { m_table = new Result<Table>(load()); });
        return *m_table;
    }

private:
    Result<Table> load() const
    {
        auto library = TRY(SharedLibrary::open(m_name));
        Table table {};
        TRY(m_bind(library, table));
        return table;
    }

    const char* m_name;
    Bind m_bind;
    std::once_flag m_once;
    const Result<Table>* m_table { nullptr };
};

}
