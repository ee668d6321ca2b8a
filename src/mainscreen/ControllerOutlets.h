#pragma once

// The names the main screen controller answers to in an interface definition: its outlets
// (per-pane ones with the pane's number in them) and its actions. A definition that names
// anything else fails to load; these lists let a check walk all of them.

#include <memory>
#include <string>
#include <vector>

class LumorandeViewController;

namespace platform {
class Responder;
}

namespace mainscreen {

std::vector<std::string> controllerOutletNames();
// What the controller's outlet holds now, null while it is unset or for no such outlet.
std::shared_ptr<platform::Responder> controllerOutlet(LumorandeViewController& controller, const std::string& name);
// The actions the controller answers to, its features' included.
std::vector<std::string> controllerActionNames(LumorandeViewController& controller);

}
