#pragma once

// FakeNotices: what the screen tells the person as a feature's fake hears it
// (ScreenNotices.h): each notice as "title: text", and the no-network alerts counted.

#include "screen/ScreenNotices.h"

#include <string>
#include <vector>

namespace testsupport {

class FakeNotices : public ScreenNotices {
public:
    void notify(const std::string& title, const std::string& text, double) override { told.push_back(title + ": " + text); }
    void noNetworkAlert() override { ++noNetworkAlerts; }

    std::vector<std::string> told;
    int noNetworkAlerts { 0 };
};

}
