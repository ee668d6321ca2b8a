#pragma once

// SHROAuthSharer: the base of the sharers whose service uses OAuth 1.0a. Instead of a
// login form it runs the three OAuth steps: a request token, the user's authorisation of
// it in the OAuth web view, and its exchange (with the verifier) for an access token,
// which is kept in the keychain. A subclass whose service reports an expired access token
// refreshes it once and sends the share again.
//
// The authorisation's answer must carry the request token that was asked for; any other
// answer ends the flow with an error instead of asking for an access token.

#include "platform/net/URL.h"
#include "sharing/OCConsumer.h"
#include "sharing/OCToken.h"
#include "sharing/SHROAuthView.h"
#include "sharing/SHRSharer.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class OCAsynchronousDataFetcher;
class OCMutableURLRequest;
class OCSignatureProvider;
struct OCServiceTicket;

class SHROAuthSharer : public SHRSharer, public SHROAuthViewDelegate {
public:
    bool isAuthorized() override { return restoreAccessToken(); }
    bool restoreAccessToken();
    void promptAuthorization() override { tokenRequest(); }

    void tokenRequest();
    void tokenAuthorize();
    void tokenAccess() { tokenAccess(false); }
    void tokenAccess(bool refresh);
    virtual void tokenRequestModifyRequest(OCMutableURLRequest&) { }
    virtual void tokenAccessModifyRequest(OCMutableURLRequest&) { }

    void tokenRequestTicket_didFinishWithData(OCServiceTicket& ticket, const platform::Data& data);
    void tokenRequestTicket_didFailWithError(OCServiceTicket& ticket, const std::optional<platform::Error>& error);
    virtual void tokenAccessTicket_didFinishWithData(OCServiceTicket& ticket, const platform::Data& data);
    void tokenAccessTicket_didFailWithError(OCServiceTicket& ticket, const std::optional<platform::Error>& error);

    std::optional<platform::net::URL> authorizeCallbackURL() const override { return m_authorizeCallbackURL; }
    void tokenAuthorizeView_didFinishWithSuccess_queryParams_error(SHROAuthView& view, bool success,
        const std::optional<std::map<std::string, std::string>>& queryParams, const std::optional<platform::Error>& error) override;
    void tokenAuthorizeCancelledView(SHROAuthView& view) override;

    void storeAccessToken();
    void refreshToken();
    void tryPendingAction() override;
    void deleteStoredAccessToken();
    void logout() override;

    const OCConsumer& consumer() const { return m_consumer; }
    const std::optional<OCToken>& requestToken() const { return m_requestToken; }
    const std::optional<OCToken>& accessToken() const { return m_accessToken; }
    const std::map<std::string, std::string>& authorizeResponseQueryVars() const { return m_authorizeResponseQueryVars; }
    const std::optional<platform::net::URL>& authorizeURL() const { return m_authorizeURL; }
    const std::optional<platform::net::URL>& requestURL() const { return m_requestURL; }
    const std::optional<platform::net::URL>& accessURL() const { return m_accessURL; }
    const std::shared_ptr<const OCSignatureProvider>& signatureProvider() const { return m_signatureProvider; }

protected:
    // Set by the subclass at creation.
    std::string m_consumerKey;
    std::string m_secretKey;
    std::optional<platform::net::URL> m_authorizeCallbackURL;
    std::optional<platform::net::URL> m_authorizeURL;
    std::optional<platform::net::URL> m_requestURL;
    std::optional<platform::net::URL> m_accessURL;
    std::shared_ptr<const OCSignatureProvider> m_signatureProvider;

    OCConsumer m_consumer;
    std::optional<OCToken> m_requestToken;
    std::optional<OCToken> m_accessToken;
    std::map<std::string, std::string> m_authorizeResponseQueryVars;

    // Starts a signed request and keeps its fetcher until it reports.
    void fetch(std::shared_ptr<OCMutableURLRequest> request, std::function<void(OCServiceTicket&, const platform::Data&)> finished,
        std::function<void(OCServiceTicket&, const std::optional<platform::Error>&)> failed);
    // The error's description, or the fallback text when there is none.
    static std::string descriptionOr(const std::optional<platform::Error>& error, const std::string& fallback);

private:
    std::shared_ptr<OCAsynchronousDataFetcher> m_fetcher;
};
