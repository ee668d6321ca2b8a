#pragma once

// The share form of both bookmark services: title, tags and notes of the link, and
// whether the bookmark is shared ("0" at first).

#include "sharing/SHRFormFieldSettings.h"

#include <vector>

class SHRItem;

std::vector<SHRFormFieldSettings> shrBookmarkFormFields(const SHRItem& item);
