#include "sharing/SHROfflineSharer.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/graphics/Image.h"
#include "sharing/SHR.h"
#include "sharing/SHRItem.h"

using namespace platform;

std::shared_ptr<SHROfflineSharer> SHROfflineSharer::start(std::shared_ptr<SHRItem> item, std::string sharerId, std::string uid)
{
    auto replay = std::make_shared<SHROfflineSharer>(std::move(item), std::move(sharerId), std::move(uid));
    replay->m_selfHold = replay;
    replay->share();
    return replay;
}

SHROfflineSharer::SHROfflineSharer(std::shared_ptr<SHRItem> item, std::string sharerId, std::string uid)
    : m_item(std::move(item)),
      m_sharerId(std::move(sharerId)),
      m_uid(std::move(uid))
{
}

void SHROfflineSharer::share()
{
    // The uid names the body file; one that would leave the queue folder names none.
    auto body = Folders::guardedPath(SHR::offlineQueuePath(), m_uid);
    const bool hasBody = !m_uid.empty() && body.ok() && FileManager::fileExists(body.value());
    // An entry that cannot be replayed (no such sharer, or its login is gone) is dropped
    // whole, its body file included.
    auto drop = [&] {
        if (hasBody)
            (void)FileManager::removeItem(body.value());
        finish();
    };
    m_sharer = SHRSharer::sharerNamed(m_sharerId);
    if (!m_sharer) {
        drop();
        return;
    }
    m_sharer->item = m_item;
    m_sharer->quiet = true;
    m_sharer->setShareDelegate(weak_from_this());
    if (!m_sharer->isAuthorized()) {
        drop();
        return;
    }
    if (hasBody && m_item->shareType == SHRShareTypeImage) {
        // The kept picture is decoded on a worker within the page pictures' limits; the
        // share goes on when it is in, without a picture when it could not be read.
        std::weak_ptr<SHROfflineSharer> weak = weak_from_this();
        Image::loadElsewhere(body.value(), PictureUse::Page, weak, [weak, path = body.value()](std::shared_ptr<Image> picture) {
            (void)FileManager::removeItem(path);
            auto self = weak.lock();
            if (!self || self->m_readyToFinish)
                return;
            if (picture)
                self->m_item->picture = std::move(picture);
            self->send();
        });
        return;
    }
    if (hasBody) {
        if (m_item->shareType == SHRShareTypeFile) {
            if (auto data = FileManager::readData(body.value()); data.ok())
                m_item->data = data.value();
        }
        (void)FileManager::removeItem(body.value());
    }
    send();
}

void SHROfflineSharer::send()
{
    if (!m_sharer->tryToSend())
        finish();
}

void SHROfflineSharer::finish()
{
    if (m_readyToFinish)
        return;
    m_readyToFinish = true;
    if (m_sharer)
        m_sharer->setShareDelegate({});
    auto keep = std::move(m_selfHold);
}
