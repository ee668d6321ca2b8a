/*
 * Fetches one response body into memory under a byte cap and hands the result once to a
 * completion, as data or as nothing. start copies the request with the body length bounded, then
 * makes a connection with the download as its delegate. The connection's callbacks collect the
 * status and the pieces of the body, and every outcome ends in complete. complete keeps the
 * download alive while it runs, takes the completion and cancels before calling it, so a second
 * ending finds no completion to call.
 */
#include "browser/BodyDownload.h"

using namespace platform;

std::shared_ptr<BodyDownload> BodyDownload::start(const net::URLRequest& request, std::size_t maxBytes, Completion completion)
{
    std::shared_ptr<BodyDownload> download(new BodyDownload(maxBytes, std::move(completion)));
    net::URLRequest bounded = request;
    bounded.setMaximumBodyLength(maxBytes);
    // The download is the connection's delegate; if no connection can be made, start gives nothing
    // back and the completion is never called.
    download->m_connection = net::URLConnection::create(bounded, download);
    if (!download->m_connection)
        return nullptr;
    return download;
}

BodyDownload::BodyDownload(std::size_t maxBytes, Completion completion) : m_maxBytes(maxBytes), m_completion(std::move(completion))
{
}

BodyDownload::~BodyDownload()
{
    cancel();
}

void BodyDownload::cancel()
{
    // The completion is cleared before the connection is cancelled, so no callback that arrives
    // during the cancel can still reach it.
    m_completion = nullptr;
    if (m_connection)
        m_connection->cancel();
    m_connection.reset();
}

void BodyDownload::didReceiveResponse(net::URLConnection&, const net::URLResponse& response)
{
    m_status = response.statusCode();
    // A later response starts the body over, so only the last response's bytes are kept.
    m_body.clear();
}

void BodyDownload::didReceiveData(net::URLConnection&, Data&& piece)
{
    // With maxBytes 1000, a body of 900 and a piece of 200 make 1100 and end with nothing. A total
    // of exactly 1000 is still kept.
    if (m_body.size() + piece.size() > m_maxBytes) {
        complete(std::nullopt);
        return;
    }
    net::appendReceivedData(m_body, std::move(piece));
}

void BodyDownload::didFinishLoading(net::URLConnection&)
{
    // A 2xx status with an empty body (a 204, say) or any other status gives nothing, just as a
    // failure does.
    const bool answered = m_status >= 200 && m_status < 300 && !m_body.empty();
    complete(answered ? std::optional<Data>(std::move(m_body)) : std::nullopt);
}

void BodyDownload::didFailWithError(net::URLConnection&, const Error&)
{
    complete(std::nullopt);
}

void BodyDownload::complete(std::optional<Data> body)
{
    // The completion may drop the last hold on this download.
    auto keep = shared_from_this();
    // The completion is moved out first, because cancel clears m_completion; once moved out, any
    // later complete finds it empty.
    auto completion = std::move(m_completion);
    cancel();
    if (completion)
        completion(std::move(body));
}
