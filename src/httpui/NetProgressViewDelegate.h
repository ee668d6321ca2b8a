#pragma once

// A progress bar as a request's progress delegate: it is given the fraction done and
// answers nothing else. A request holds its progress delegates weakly, so whoever hands
// one over keeps it as long as the request runs.

#include "http/NetHTTPRequestDelegate.h"

#include <memory>

namespace platform {
class ProgressView;
}

class NetProgressViewDelegate final : public NetProgressDelegate {
public:
    explicit NetProgressViewDelegate(std::weak_ptr<platform::ProgressView> view);

    bool respondsTo(Message message) const override;
    void setProgress(float progress) override;

private:
    std::weak_ptr<platform::ProgressView> m_view;
};
