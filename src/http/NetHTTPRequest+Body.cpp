// Request bodies: NetRequestBody holds them; the request fails on a body it cannot write
// or finish, and a body to send makes a GET, DELETE or HEAD a POST with its length.

#include "http/NetHTTPRequest.h"

using namespace platform;

void NetHTTPRequest::setPostBody(Data body)
{
    m_body.setBytes(std::move(body));
}

void NetHTTPRequest::setPostBodyFilePath(std::optional<std::string> path)
{
    m_body.setFilePath(std::move(path));
}

void NetHTTPRequest::setupPostBody()
{
    // An empty append makes the body's file (or its memory) ready, as appending does.
    (void)m_body.append({});
}

void NetHTTPRequest::appendPostData(const Data& data)
{
    if (auto failure = m_body.append(data))
        failWithError(*failure);
}

void NetHTTPRequest::appendPostDataFromFile(const std::string& path)
{
    if (auto failure = m_body.appendFromFile(path))
        failWithError(*failure);
}

void NetHTTPRequest::buildPostBody()
{
    if (m_haveBuiltPostBody)
        return;
    auto length = m_body.finish();
    if (!length.ok()) {
        failWithError(length.error());
        return;
    }
    m_postLength = length.value();
    if (m_postLength > 0) {
        if (m_requestMethod == "GET" || m_requestMethod == "DELETE" || m_requestMethod == "HEAD")
            setRequestMethod("POST");
        addRequestHeader_value("Content-Length", std::to_string(m_postLength));
    }
    m_haveBuiltPostBody = true;
}
