#pragma once

// SHRRequest: the plain asynchronous HTTP request with which the password-based sharers
// talk to their services. It sends a form-encoded body when it has params (with its
// method; without params the platform's default method and no body), ignores cached
// data, gives up after 90 seconds, and reports every ending once through its finished
// callback: success is a whole answer with a final status of 200 or 201. A connection that failed keeps its
// error, so that a sharer can tell a network failure from a refusal by the service.
//
// A running request keeps itself, and so its callback and what that holds (the sharer),
// alive until it has reported.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/net/URL.h"
#include "platform/net/URLResponse.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class BodyDownload;

class SHRRequest : public std::enable_shared_from_this<SHRRequest> {
public:
    using Finished = std::function<void(SHRRequest&)>;
    static constexpr double kTimeout = 90;

    enum class Autostart { No, Yes };
    static std::shared_ptr<SHRRequest> initWithURL_params_delegate_isFinishedSelector_method_autostart(
        platform::net::URL url, std::optional<std::string> params, Finished finished, std::string method, Autostart autostart);

    SHRRequest(platform::net::URL url, std::optional<std::string> params, Finished finished, std::string method);

    void start();
    void finish();
    // The body as UTF-8 text, made once.
    const std::string& getResult();

    const platform::net::URL& url() const { return m_url; }
    const std::optional<std::string>& params() const { return m_params; }
    const std::string& method() const { return m_method; }
    void setHeaderFields(platform::net::HTTPHeaders headers) { m_headerFields = std::move(headers); }
    const std::optional<platform::net::HTTPHeaders>& headerFields() const { return m_headerFields; }

    const std::optional<platform::net::URLResponse>& response() const { return m_response; }
    const platform::net::HTTPHeaders& headers() const { return m_headers; }
    const platform::Data& data() const { return m_data; }
    bool success() const { return m_success; }
    int statusCode() const { return m_response ? m_response->statusCode() : 0; }
    // The connection's failure, when it had one.
    const std::optional<platform::Error>& error() const { return m_error; }

private:
    platform::net::URL m_url;
    std::optional<std::string> m_params;
    std::string m_method;
    std::optional<platform::net::HTTPHeaders> m_headerFields;
    Finished m_finished;
    std::shared_ptr<BodyDownload> m_download;
    std::optional<platform::net::URLResponse> m_response;
    platform::net::HTTPHeaders m_headers;
    platform::Data m_data;
    std::optional<std::string> m_result;
    std::optional<platform::Error> m_error;
    bool m_success { false };
    std::shared_ptr<SHRRequest> m_selfHold;
};
