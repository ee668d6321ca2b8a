#include "mainscreen/Halo.h"

#include "browser/BodyDownload.h"
#include "mainscreen/HaloMenuViewController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEscape.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <algorithm>

using namespace platform;

Halo::Halo(std::vector<HaloCommand> commands, std::function<void()> closingStep)
    : m_commands(std::move(commands)),
      m_closingStep(std::move(closingStep))
{
}

Halo::~Halo() = default;

HaloWebTags Halo::parseWebTags(const std::string& tags)
{
    HaloWebTags parsed;
    for (auto& part : text::components(tags, "::")) {
        if (text::contains(part, "A||")) {
            auto pieces = text::components(part, "||");
            if (pieces.size() >= 2) {
                parsed.href = unescape(pieces[1]).value_or(pieces[1]);
                if (text::contains(parsed.href, "newWindow:"))
                    parsed.href = parsed.href.substr(std::min<std::size_t>(10, parsed.href.size()));
                log(format("href = %@", parsed.href));
            }
            parsed.text = pieces.size() >= 3 ? pieces[2] : std::string();
        }
        if (text::contains(part, "IMG||")) {
            auto pieces = text::components(part, "||");
            parsed.imgSrc = pieces.size() >= 2 ? pieces[1] : std::string();
            log(format("imgSrc = %@", parsed.imgSrc));
        }
    }
    return parsed;
}

void Halo::didFinish(const std::optional<Dictionary>& item)
{
    if (m_menu && m_menu->isViewLoaded())
        m_menu->view()->removeFromSuperview();
    m_contextualSheetVisible = false;
    m_menuVisible = false;

    auto tags = parseWebTags(m_selectedWebTags);
    m_selectedWebTags.clear();
    if (!tags.text.empty())
        m_selectedWebText = tags.text;
    if (!item)
        return;

    HaloCommandContext context;
    if (auto title = item->find("title"); title != item->end())
        context.key = title->second.toString();
    context.href = std::move(tags.href);
    context.text = std::move(tags.text);
    context.imgSrc = std::move(tags.imgSrc);
    log(format("Buton pressed: %@", context.key));

    auto command = std::find_if(m_commands.begin(), m_commands.end(), [&](const HaloCommand& entry) { return context.key == entry.key; });
    if (command != m_commands.end())
        command->action(context);
    if (context.skipClosingStep)
        return;
    if (m_closingStep)
        m_closingStep();
    m_menuVisible = false;
}

void Halo::keepPictureFetch(std::shared_ptr<BodyDownload> fetch)
{
    std::erase_if(m_pictureFetches, [](const std::shared_ptr<BodyDownload>& held) { return !held->isRunning(); });
    if (fetch)
        m_pictureFetches.push_back(std::move(fetch));
}
