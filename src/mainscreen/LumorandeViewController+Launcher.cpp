// The launcher's operations as the controller names them, each handed to the launcher, and
// the screen the launcher asks of: the editor, the panes' toolbar, the curtain and the
// touches around the panel.

#include "mainscreen/Launcher.h"
#include "mainscreen/LumorandeViewController.h"

#include "library/DbManager.h"
#include "utilities/FileHelper.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

using namespace platform;

namespace {

class LauncherScreen : public LauncherHost {
public:
    explicit LauncherScreen(LumorandeViewController& controller) : m_c(controller) { }

    View* launcherScreenView() override { return m_c.view().get(); }
    DbManager* launcherLibrary() override { return m_c.dbManager.get(); }
    bool launcherAppIsFinishing() const override { return m_c.sessionLifeCycle().isAppFinishing(); }
    bool launcherIsLandscape() const override { return m_c.screenWindow().isLandscape(); }
    std::shared_ptr<TextFieldDelegate> launcherNameFieldDelegate() override { return m_c.sharedAs<LumorandeViewController>(); }

    void launcherSaveOpenDocument() override
    {
        RunLoop::main()->cancelPrevious(&m_c, "saveScribel", Value());
        m_c.saveScribel();
    }
    void launcherEndDocumentTyping(bool includingTitle) override
    {
        if (m_c.documentEditor().textView())
            m_c.documentEditor().textView()->resignFirstResponder();
        if (includingTitle && m_c.documentEditor().titleField())
            m_c.documentEditor().titleField()->resignFirstResponder();
    }
    void launcherShowDocumentTitle() override
    {
        if (m_c.documentEditor().titleField())
            m_c.documentEditor().titleField()->setHidden(false);
    }
    void launcherShowCurtain() override { m_c.showCortain(); }
    void launcherHideCurtain() override { m_c.hideCortain(); }
    void launcherRemovePreviewIcon() override { m_c.removeIcon(); }
    void launcherHidePanesToolbar() override { setPanesToolbarHidden(true); }
    // The sketch editor keeps the toolbar hidden while it draws.
    void launcherRestorePanesToolbar() override { setPanesToolbarHidden(m_c.sketch().isPaintingMode()); }
    void launcherSetScreenTouchesEnabled(bool enabled, bool mainOnly) override
    {
        if (m_c.toolBarSlides().mainToolBar())
            m_c.toolBarSlides().mainToolBar()->setUserInteractionEnabled(enabled);
        for (int n = 1; n <= 3 && !mainOnly; ++n) {
            if (auto& field = m_c.pane(n)->URLSearchInput)
                field->setUserInteractionEnabled(enabled);
        }
        if (m_c.paneLayout().views().browsersRootView)
            m_c.paneLayout().views().browsersRootView->setUserInteractionEnabled(enabled);
    }

    void launcherOpenItem(int orderIndex, const std::string& type) override { m_c.didPressIconButton_type(orderIndex, type); }

    long launcherOpenDocumentIndex() const override { return m_c.documentEditor().openDocumentIndex(); }
    void launcherSetOpenDocumentIndex(long index) override { m_c.documentEditor().setOpenDocumentIndex(index); }
    void launcherSetOpenDocumentTitle(const std::string& title) override
    {
        if (m_c.documentEditor().titleField())
            m_c.documentEditor().titleField()->setText(title);
    }
    void launcherOpenDocumentDeleted() override
    {
        clearDocumentFields();
        launcherSetOpenDocumentIndex(LumorandeViewController::kNoOpenDocumentTag);
    }
    void launcherDocumentsEmptied() override
    {
        clearDocumentFields();
        if (m_c.documentEditor().counterLabel())
            m_c.documentEditor().counterLabel()->setText(m_c.counterText(""));
        m_c.createNewScribel();
    }
    void launcherDeleteItemFolder(const std::string& folder) override
    {
        if (m_c.fileHelper)
            m_c.fileHelper->deleteFile(folder);
    }

private:
    void setPanesToolbarHidden(bool hidden)
    {
        if (m_c.webPanes().views().browsersMainToolbar)
            m_c.webPanes().views().browsersMainToolbar->setHidden(hidden);
    }
    void clearDocumentFields()
    {
        if (m_c.documentEditor().textView())
            m_c.documentEditor().textView()->setText("");
        if (m_c.documentEditor().titleField())
            m_c.documentEditor().titleField()->setText("New Document Title");
    }

    LumorandeViewController& m_c;
};

}

void LumorandeViewController::makeLauncher()
{
    m_launcherHost = std::make_unique<LauncherScreen>(*this);
    m_launcher = std::make_unique<Launcher>(*m_launcherHost);
}

// ---- Rows and segments ----

std::vector<std::string> LumorandeViewController::launcherSegmentTitles()
{
    return Launcher::segmentTitles();
}

void LumorandeViewController::addIconsToScrollView(const std::string& table)
{
    launcher().addIconsToScrollView(table);
}

void LumorandeViewController::updateScribelsScrollView()
{
    launcher().updateScribelsScrollView();
}

void LumorandeViewController::launcherControlAction()
{
    launcher().launcherControlAction();
}

void LumorandeViewController::showBookmarksIcons()
{
    launcher().showBookmarksIcons();
}

void LumorandeViewController::showReadLaterIcons()
{
    launcher().showReadLaterIcons();
}

void LumorandeViewController::showRSSIcons()
{
    launcher().showRSSIcons();
}

void LumorandeViewController::showTopVisitsIcons()
{
    launcher().showTopVisitsIcons();
}

void LumorandeViewController::showScribelsIcons()
{
    launcher().showScribelsIcons();
}

void LumorandeViewController::showSearchResultsIcons()
{
    launcher().showSearchResultsIcons();
}

std::shared_ptr<Image> LumorandeViewController::takeImageBackup(const std::string& relativePath)
{
    return Launcher::takeImageBackup(relativePath);
}

std::shared_ptr<ScrollView> LumorandeViewController::rowForIconType(const std::string& type) const
{
    return launcher().rowForIconType(type);
}

// ---- Show, hide and layout ----

void LumorandeViewController::toggleLauncher()
{
    launcher().toggleLauncher();
}

void LumorandeViewController::toggleLauncher1()
{
    showSelectedTab(1);
    toggleLauncher();
}

void LumorandeViewController::toggleLauncher2()
{
    showSelectedTab(2);
    toggleLauncher();
}

void LumorandeViewController::toggleLauncher3()
{
    showSelectedTab(3);
    toggleLauncher();
}

void LumorandeViewController::showLauncher()
{
    launcher().showLauncher();
}

void LumorandeViewController::hideLauncher(bool animated)
{
    launcher().hideLauncher(animated);
}

void LumorandeViewController::showSavedDocuments()
{
    launcher().showSavedDocuments();
}

void LumorandeViewController::moveUpLauncherWithKeyboard()
{
    launcher().moveUpLauncherWithKeyboard();
}

void LumorandeViewController::moveUpLauncherSearchResults()
{
    launcher().moveUpLauncherSearchResults();
}

void LumorandeViewController::moveDownLauncherDimissKeyboard()
{
    launcher().moveDownLauncherDimissKeyboard();
}

// ---- Reordering, deleting and renaming ----

void LumorandeViewController::thumbImageViewWasTapped(ThumbImageView& icon)
{
    launcher().thumbImageViewWasTapped(icon);
}

void LumorandeViewController::thumbImageViewStartedTracking(ThumbImageView& icon)
{
    launcher().thumbImageViewStartedTracking(icon);
}

void LumorandeViewController::thumbImageViewTapAndHold(ThumbImageView& icon)
{
    launcher().thumbImageViewTapAndHold(icon);
}

void LumorandeViewController::thumbImageViewMoved(ThumbImageView& icon)
{
    launcher().thumbImageViewMoved(icon);
}

void LumorandeViewController::thumbImageViewStoppedTracking(ThumbImageView& icon)
{
    launcher().thumbImageViewStoppedTracking(icon);
}

void LumorandeViewController::editLauncherIcons()
{
    launcher().editLauncherIcons();
}

void LumorandeViewController::maybeAutoscrollForThumb(ThumbImageView& icon)
{
    launcher().maybeAutoscrollForThumb(icon);
}

float LumorandeViewController::autoscrollDistanceForProximityToEdge(float distance)
{
    return Launcher::autoscrollDistanceForProximityToEdge(distance);
}

void LumorandeViewController::autoscrollTimerFired(const std::shared_ptr<ThumbImageView>& icon)
{
    launcher().autoscrollTimerFired(icon);
}

void LumorandeViewController::legalizeAutoscrollDistance()
{
    launcher().legalizeAutoscrollDistance();
}

void LumorandeViewController::reIndexIconsRecords(const std::string& table)
{
    launcher().reIndexIconsRecords(table);
}

void LumorandeViewController::reIndexIconsCheck(const std::string& table)
{
    launcher().reIndexIconsCheck(table);
}

void LumorandeViewController::didPressDeleteIconButton(const std::shared_ptr<Button>& button)
{
    launcher().didPressDeleteIconButton(button);
}

void LumorandeViewController::didPressDeleteIconButton2(const std::shared_ptr<Button>& button)
{
    launcher().didPressDeleteIconButton2(button);
}

void LumorandeViewController::canDeleteIconsAgain()
{
    launcher().canDeleteIconsAgain();
}

bool LumorandeViewController::renameIconFromField(TextField& field)
{
    return launcher().renameIconFromField(field);
}

void LumorandeViewController::restoreIconNames(TextField& field)
{
    launcher().restoreIconNames(field);
}

// ---- Search as you type (the find field shares the delegate) ----

std::optional<bool> LumorandeViewController::textField_shouldChangeCharactersInRange_replacementString(
    TextField& field, TextRange range, const std::string& replacement)
{
    if (findOnPage().isSharedField(field))
        findOnPage().fieldChanging(field, range, replacement);
    else
        launcher().searchFieldChanging(field, range, replacement);
    return true;
}
