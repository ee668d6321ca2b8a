/*
 * Drives one URL connection as its delegate and turns its callbacks into a single completion call.
 * begin caps the body length and gives a request without an overall time-out one from
 * overallTimeoutFor, then creates the connection. The connection's callbacks collect the status,
 * response and body. end hands these whole to a fetch completion; for start, it passes the body
 * only for a non-empty 2xx answer. cancel clears both completions and drops the connection, so a
 * second ending finds nothing left to call.
 */
#include "utilities/BodyDownload.h"

#include "platform/net/NetErrors.h"

#include <algorithm>

using namespace platform;

double BodyDownload::overallTimeoutFor(const net::URLRequest& request)
{
    return net::defaultOverallTimeout(request.timeoutInterval());
}

std::shared_ptr<BodyDownload> BodyDownload::start(const net::URLRequest& request, std::size_t maxBytes, Completion completion)
{
    return begin(std::shared_ptr<BodyDownload>(new BodyDownload(maxBytes, std::move(completion), nullptr)), request);
}

std::shared_ptr<BodyDownload> BodyDownload::fetch(const net::URLRequest& request, std::size_t maxBytes, AnswerCompletion completion)
{
    return begin(std::shared_ptr<BodyDownload>(new BodyDownload(maxBytes, nullptr, std::move(completion))), request);
}

std::shared_ptr<BodyDownload> BodyDownload::begin(std::shared_ptr<BodyDownload> download, const net::URLRequest& request)
{
    net::URLRequest bounded = request;
    bounded.setMaximumBodyLength(download->m_maxBytes);
    // A body that trickles in keeps the time-out without progress from ever firing.
    if (bounded.overallTimeoutInterval() <= 0)
        bounded.setOverallTimeoutInterval(overallTimeoutFor(bounded));
    download->m_connection = net::URLConnection::create(bounded, download);
    // Nothing is returned when no connection can be made, and the download is then released
    // without its completion ever running.
    if (!download->m_connection)
        return nullptr;
    return download;
}

BodyDownload::BodyDownload(std::size_t maxBytes, Completion completion, AnswerCompletion answerCompletion)
    : m_maxBytes(maxBytes),
      m_completion(std::move(completion)),
      m_answerCompletion(std::move(answerCompletion))
{
}

BodyDownload::~BodyDownload()
{
    cancel();
}

void BodyDownload::cancel()
{
    m_completion = nullptr;
    m_answerCompletion = nullptr;
    if (m_connection)
        m_connection->cancel();
    m_connection.reset();
}

void BodyDownload::didReceiveResponse(net::URLConnection&, const net::URLResponse& response)
{
    m_status = response.statusCode();
    m_response = response;
    // Each response restarts the body, so only the bytes after the last response are kept.
    m_body.clear();
}

void BodyDownload::didReceiveData(net::URLConnection& connection, Data&& piece)
{
    // The size is checked before appending. With maxBytes 1000 and 900 bytes held, a 200-byte
    // piece ends the load with the length error.
    if (m_body.size() + piece.size() > m_maxBytes) {
        end(net::urlError(net::URLErrorDataLengthExceedsMaximum, connection.currentRequest().url().absoluteString()));
        return;
    }
    net::appendReceivedData(m_body, std::move(piece));
}

void BodyDownload::didFinishLoading(net::URLConnection&)
{
    end(std::nullopt);
}

void BodyDownload::didFailWithError(net::URLConnection&, const Error& error)
{
    end(error);
}

void BodyDownload::end(std::optional<Error> error)
{
    if (m_answerCompletion) {
        // The completion may drop the last hold on this download.
        auto keep = shared_from_this();
        auto completion = std::move(m_answerCompletion);
        Answer answer { std::move(m_response), std::move(m_body), std::move(error) };
        // cancel runs before the completion, so the connection is already stopped and later
        // callbacks find no completion to call.
        cancel();
        completion(answer);
        return;
    }
    // A failed or refused answer leaves m_body in place, so refusal() can still be read while the
    // completion runs.
    const bool answered = !error && m_status >= 200 && m_status < 300 && !m_body.empty();
    complete(answered ? std::optional<Data>(std::move(m_body)) : std::nullopt);
}

void BodyDownload::complete(std::optional<Data> body)
{
    // The completion may drop the last hold on this download.
    auto keep = shared_from_this();
    auto completion = std::move(m_completion);
    cancel();
    if (completion)
        completion(std::move(body));
}
