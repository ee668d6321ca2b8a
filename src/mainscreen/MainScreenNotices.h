#pragma once

// MainScreenNotices: what the screen tells the person (ScreenNotices.h), played once for
// every feature that takes it: the pop-up notice and the no-network alert, both the
// controller's.

#include "screen/ScreenNotices.h"

#include <string>

class LumorandeViewController;

class MainScreenNotices final : public ScreenNotices {
public:
    explicit MainScreenNotices(LumorandeViewController& controller) : m_c(controller) { }

    void notify(const std::string& title, const std::string& text, double seconds) override;
    void noNetworkAlert() override;

private:
    LumorandeViewController& m_c;
};
