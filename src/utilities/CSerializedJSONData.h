#pragma once

// CSerializedJSONData: JSON that is already written. A converter of the extensible
// serializer answers one to have its bytes put into the output exactly as they are; the
// serializer does not check them, so whoever makes one vouches for them.

#include "platform/foundation/Value.h"

#include <utility>

class CSerializedJSONData {
public:
    explicit CSerializedJSONData(platform::Data data) : m_data(std::move(data)) { }

    const platform::Data& data() const { return m_data; }

private:
    platform::Data m_data;
};
