// Launcher search as you type: every keystroke in the launcher's search field rebuilds
// one results row with the library records whose titles contain the typed text (the
// store matches it as a bound value, most visited first, at most 10). With a real
// keyboard the results row takes the rows' place at the first character typed, so that
// Tab passing through the field changes nothing.

#include "mainscreen/Launcher.h"

#include "mainscreen/LauncherDocumentIcon.h"
#include "mainscreen/LauncherIconName.h"
#include "mainscreen/ThumbImageView.h"

#include "library/DbManager.h"
#include "library/ItemFolders.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

using namespace platform;

bool Launcher::searchBeginsOnFocus()
{
    return KeyboardNotifications::takesScreenRoom();
}

void Launcher::beginSearch()
{
    m_typingInField = false;
    m_searching = true;
    showRowLabels(false);
    moveUpLauncherSearchResults();
    for (auto* row : { &m_views.bookmarksScrollView, &m_views.readLaterScrollView, &m_views.RSSScrollView, &m_views.scribelsScrollView,
             &m_views.topScrollView }) {
        if (*row)
            (*row)->setHidden(true);
    }
    if (m_views.searchScrollView)
        m_views.searchScrollView->setHidden(false);
}

bool Launcher::searchFieldChanging(TextField& field, TextRange range, const std::string& replacement)
{
    if (&field != m_views.launcherURLSearchInput.get())
        return false;
    auto& row = m_views.searchScrollView;
    if (!row || replacement == "\n")
        return true;
    if (!m_searching)
        beginSearch();

    for (auto& icon : std::vector<std::shared_ptr<View>>(row->subviews()))
        icon->removeFromSuperview();

    const std::string& current = field.text();
    const std::size_t length = text::utf16Length(current);
    const std::size_t start = std::min(range.location, length);
    const std::size_t end = std::min(start + range.length, length);
    const std::string typed = text::prefix(current, start) + replacement + text::fromIndex(current, end);
    if (typed.empty())
        return true;

    DbManager* store = libraryStore();
    m_records = store ? store->getSearchAsYouTypeResults(typed) : std::vector<LumoItem>();
    std::erase_if(m_records, isSessionRecord);
    if (m_views.noResultsLabel)
        m_views.noResultsLabel->setHidden(!m_records.empty());

    double x = 0;
    const DateFormatter dates = documentDateFormatter();
    for (const LumoItem& record : m_records) {
        // A record without a picture file shows no icon. A picture decoded for an earlier
        // key shows at once; any other is decoded on a worker, behind a placeholder of the
        // library's picture size, so that no key waits for pictures.
        const std::string identifier = record.kUUID.value_or(std::string());
        auto path = picturePath(identifier);
        if (!path || !FileManager::fileExists(*path))
            continue;
        const Size size { 230, 240 };
        const Rect frame(x, 0, size.width + 15, size.height + 55);
        auto icon = std::make_shared<ThumbImageView>(frame);
        icon->setHome(frame);
        auto image = std::make_shared<ImageView>(Rect(15, 15, size.width, size.height));
        image->setImage(placeholderPicture());
        icon->addSubview(image);
        showPictureWhenDecoded(*path, record.title.value_or(std::string()), icon, image);
        icon->setType(record.kType.value_or(std::string()));
        icon->setIsEditable(false);
        icon->setUserInteractionEnabled(true);
        icon->setDelegate(iconDelegate());
        icon->setImageName(record.kUUID.value_or(std::string()));
        icon->setTag(record.orderIndex);
        icon->nameForScreenReader(record.title.value_or(std::string()));

        const bool isDocument = record.kType == std::optional<std::string>(kTypeScribel);
        auto name = std::make_shared<TextField>(Rect(42, 213, 190, 25));
        name->setDelegate(fieldDelegate());
        name->setPlaceholder("<Enter Name>");
        setAccessibleName(*name, "Name");
        name->setTextAlignment(TextAlignment::Center);
        setLauncherIconNameColours(*name, isDocument);
        const std::string title = record.title.value_or(std::string());
        name->setText(text::utf16Length(title) > 40 ? text::prefix(title, 40) : title);
        name->setTag(record.orderIndex);
        name->setReturnKeyType(ReturnKeyType::Done);
        name->setEnablesReturnKeyAutomatically(true);
        name->setAutocorrectionType(AutocorrectionType::No);
        name->setFont(Font("Verdana", 14));
        icon->addSubview(name);

        if (isDocument)
            addDocumentDetails(*icon, record, 45, std::nullopt, dates);
        row->addSubview(icon);
        x += icon->frame().width();
    }
    row->setContentSize(Size { x, 230 });
    return true;
}
