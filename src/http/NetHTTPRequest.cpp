#include "http/NetHTTPRequest.h"

void NetHTTPRequest::clearDelegatesAndCancel()
{
    m_delegate.reset();
    m_downloadProgressDelegate.reset();
    cancel();
}
