/*
 * Opens a connection for the request with the probe as its delegate, hands the first response to
 * the answer and stops there. A failure only drops the connection, and the answer is then not
 * called.
 */
#include "browser/FeedProbe.h"

using namespace platform;

std::shared_ptr<FeedProbe> FeedProbe::start(const net::URLRequest& request, Answer answer)
{
    std::shared_ptr<FeedProbe> probe(new FeedProbe(std::move(answer)));
    probe->m_connection = net::URLConnection::create(request, probe);
    if (!probe->m_connection)
        return nullptr;
    return probe;
}

FeedProbe::~FeedProbe()
{
    // Dropping the last owner also stops any connection still open.
    cancel();
}

void FeedProbe::cancel()
{
    if (m_connection)
        m_connection->cancel();
    m_connection.reset();
}

void FeedProbe::didReceiveResponse(net::URLConnection&, const net::URLResponse& response)
{
    // The body is not needed; a probe must not download whatever the address serves.
    auto keep = shared_from_this();
    cancel();
    // The answer is taken out of the member before it runs, so a second response finds nothing to
    // call.
    if (auto answer = std::move(m_answer))
        answer(response);
}

void FeedProbe::didFailWithError(net::URLConnection&, const Error&)
{
    m_connection.reset();
}
