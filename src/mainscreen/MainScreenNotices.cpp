/*
 * Forwards both screen notices to the held controller: the timed pop-up toast and the no-network
 * alert.
 */
#include "mainscreen/MainScreenNotices.h"

#include "mainscreen/LumorandeViewController.h"

void MainScreenNotices::notify(const std::string& title, const std::string& text, double seconds)
{
    m_c.popupToastNotification_desc_displaytime(title, text, seconds);
}

void MainScreenNotices::noNetworkAlert()
{
    m_c.noNetworkAlert();
}
