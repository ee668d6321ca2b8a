#pragma once

// SHRNoteServiceItem: an item that arrives with a note already prepared for the note
// service. Sharing it starts from that note: what the note already holds (title, tags,
// notebook, content, resources, source address) stays, and the item fills only what
// is missing.

#include "sharing/SHRItem.h"

#include <memory>

namespace noteservice {
class Note;
}

class SHRNoteServiceItem : public SHRItem {
public:
    static std::shared_ptr<SHRNoteServiceItem> create() { return std::make_shared<SHRNoteServiceItem>(); }

    std::shared_ptr<noteservice::Note> note;
};
