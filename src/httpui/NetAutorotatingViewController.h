#pragma once

// NetAutorotatingViewController: a plain view controller that agrees to every interface
// orientation; the login dialog's base and the invisible controller that presents it.

#include "platform/ui/ViewController.h"

class NetAutorotatingViewController : public platform::ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }
};
