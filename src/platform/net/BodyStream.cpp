/*
 * Backs BodyStream with either a held Data buffer or an open file; each read hands out the next
 * bytes and a read of 0 marks the end.
 */
#include "platform/net/BodyStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform::net {

namespace {

class DataBodyStream final : public BodyStream {
public:
    explicit DataBodyStream(Data data) : m_data(std::move(data)) { }

    Result<std::size_t> read(std::uint8_t* buffer, std::size_t capacity) override
    {
        // The offset never passes the end, so once every byte is out each read returns 0.
        std::size_t count = std::min(capacity, m_data.size() - m_offset);
        if (count)
            std::memcpy(buffer, m_data.data() + m_offset, count);
        m_offset += count;
        return count;
    }
    std::optional<std::uint64_t> length() const override { return m_data.size(); }

private:
    Data m_data;
    std::size_t m_offset { 0 };
};

class FileBodyStream final : public BodyStream {
public:
    FileBodyStream(std::FILE* file, std::uint64_t size) : m_file(file), m_size(size) { }
    // The stream owns the FILE and closes it when destroyed.
    ~FileBodyStream() override { std::fclose(m_file); }

    Result<std::size_t> read(std::uint8_t* buffer, std::size_t capacity) override
    {
        std::size_t count = std::fread(buffer, 1, capacity, m_file);
        // fread returning 0 without the error flag is the end of the file; a short read is
        // returned as it is.
        if (count == 0 && std::ferror(m_file))
            return Error::fromErrno("read body file", errno);
        return count;
    }
    std::optional<std::uint64_t> length() const override { return m_size; }

private:
    std::FILE* m_file;
    std::uint64_t m_size;
};

}

std::unique_ptr<BodyStream> BodyStream::fromData(Data data)
{
    return std::make_unique<DataBodyStream>(std::move(data));
}

Result<std::unique_ptr<BodyStream>> BodyStream::fromFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return Error::fromErrno("open " + path, errno);
    // The size comes from seeking to the end and back to the start, so reads begin at the first
    // byte; a failed ftell reports a length of 0.
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    return std::unique_ptr<BodyStream>(std::make_unique<FileBodyStream>(file, size < 0 ? 0 : static_cast<std::uint64_t>(size)));
}

}
