#pragma once

// ScreenNotices: what a feature tells the person in passing (a pop-up notice that goes by
// itself) and the one alert every network feature shares. The main screen plays it once
// (MainScreenNotices); tests record what was said.

#include <string>

class ScreenNotices {
public:
    virtual ~ScreenNotices() = default;

    virtual void notify(const std::string& title, const std::string& text, double seconds) = 0;
    // "No network": said when a feature needs the network and none is reachable.
    virtual void noNetworkAlert() = 0;

    // A notice under the application's own title, for what has no pane or service to name.
    static constexpr const char* kTellTitle = "Tellora Alert";
    void tell(const std::string& text, double seconds) { notify(kTellTitle, text, seconds); }
};
