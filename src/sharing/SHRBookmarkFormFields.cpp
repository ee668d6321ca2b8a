/*
 * Builds the bookmark share form from an item: title, tags and notes as text fields starting from
 * the item's values, keyed "title", "tags" and "text", and a Shared switch keyed "shared" that
 * always starts at "0".
 */
#include "sharing/SHRBookmarkFormFields.h"

#include "sharing/SHR.h"
#include "sharing/SHRItem.h"

std::vector<SHRFormFieldSettings> shrBookmarkFormFields(const SHRItem& item)
{
    return {
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Title"), "title", SHRFormFieldType::Text, item.title),
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Tags"), "tags", SHRFormFieldType::Text, item.tags),
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Notes"), "text", SHRFormFieldType::Text, item.itemText),
        SHRFormFieldSettings::label_key_type_start(shrLocalizedFormat("Shared"), "shared", SHRFormFieldType::Switch, "0"),
    };
}
