/*
 * Gives a halo test a full set of collaborators, one small object per role, all writing into the
 * single call log that FakeHaloScreen owns. FakeHaloRole is the private base that turns each call
 * into a log entry prefixed with its role's name, while queries return public fields the test sets
 * before acting. FakeHaloScreen declares the log before the fakes, because each fake binds a
 * reference to it while being constructed. FakeHaloFeatures is the exception: it logs nothing, and
 * it builds a real ReadAloud and a real LookUps over their own fakes. The look-ups record the
 * addresses they load in a separate list.
 */
#pragma once

// FakeHaloRoles: the screen around the halo, one fake for each role it asks of it. Every
// fake writes what it is asked to do to one shared log as "role.operation" with its
// argument, so a test sees which role a choice reached and in what order. The queries
// answer from plain fields. Speech and the look-ups' sites are the real features, the one
// over FakeReadAloudRoles and the other over a fake that records the sites it opens.
// FakeHaloScreen holds one of each and hands them to a halo.

#include "browser/LookUps.h"
#include "mainscreen/HaloRoles.h"
#include "speech/ReadAloud.h"
#include "support/FakeDevice.h"
#include "support/FakeNotices.h"
#include "support/FakePanes.h"
#include "support/FakeReadAloudRoles.h"

#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// What the fakes were asked to do, in order.
using HaloCallLog = std::vector<std::string>;

// Its constructor is protected, so only the role fakes build it. It keeps a reference to the log,
// so the log must outlive every fake that writes to it.
class FakeHaloRole {
protected:
    FakeHaloRole(HaloCallLog& log, std::string role) : m_log(log), m_role(std::move(role)) { }
    // The argument follows a single space only when it is non-empty. For example, the window's
    // showCortain becomes "window.showCortain". An empty argument therefore leaves the same entry
    // as no argument at all.
    void heard(const std::string& operation, const std::string& argument = {})
    {
        m_log.push_back(m_role + "." + operation + (argument.empty() ? "" : " " + argument));
    }
    // Pane numbers are written in decimal, so browserBack(2) on the panes fake logs
    // "panes.browserBack 2".
    void heard(const std::string& operation, int pane) { heard(operation, std::to_string(pane)); }

private:
    // This is a reference rather than a vector of its own, which is what lets every fake add to
    // the same ordered record.
    HaloCallLog& m_log;
    std::string m_role;
};

// The window, the device it stands in (a tablet, turned to landscape) and what it tells.
class FakeHaloWindow final : public HaloWindow, public FakeDevice, public ScreenNotices, FakeHaloRole {
public:
    // The landscape flag it sets here is inherited, not declared in this class. It matches the
    // 1024 by 768 view below.
    explicit FakeHaloWindow(HaloCallLog& log) : FakeHaloRole(log, "window") { landscape = true; }
    // Each call returns the same view object, so whatever a halo adds to it can be inspected
    // through the view field afterwards.
    std::shared_ptr<platform::View> mainView() override { return view; }
    bool isBooting() const override { return booting; }
    void showCortain() override { heard("showCortain"); }
    void noNetworkAlert() override { heard("noNetworkAlert"); }
    // The first argument is dropped and nothing reaches the call log. A test checks notices, not
    // calls, for what was told.
    void notify(const std::string&, const std::string& text, double seconds) override { notices.emplace_back(text, seconds); }

    std::shared_ptr<platform::View> view { std::make_shared<platform::View>(platform::Rect(0, 0, 1024, 768)) };
    bool booting { false };
    // Each notice with the seconds it stays up.
    std::vector<std::pair<std::string, double>> notices;
};

class FakeHaloControls final : public HaloControls, FakeHaloRole {
public:
    explicit FakeHaloControls(HaloCallLog& log) : FakeHaloRole(log, "controls") { }
    // The lookup is by the button's address, so a test must register the very object it later
    // passes. Any other button, even an identical one, answers Other.
    HaloSender senderKind(const platform::Button& sender) const override
    {
        auto known = senders.find(&sender);
        return known == senders.end() ? HaloSender::Other : known->second;
    }
    // The tap point is not logged. setLocationTap overwrites it, and the next locationTap returns
    // the new point.
    platform::Point locationTap() const override { return tap; }
    void setLocationTap(platform::Point point) override { tap = point; }
    bool isTypingInLauncherField() const override { return typingInLauncherField; }
    void disablePageReadAloudButton() override { heard("disablePageReadAloudButton"); }

    // The buttons the test presses, by the control each stands for.
    std::map<const platform::Button*, HaloSender> senders;
    platform::Point tap { 100, 200 };
    bool typingInLauncherField { false };
};

class FakeHaloPanes final : public FakePanes, public HaloPanes, FakeHaloRole {
public:
    explicit FakeHaloPanes(HaloCallLog& log) : FakeHaloRole(log, "panes") { }
    // The menu is only answered while the inherited current pane is 1, 2 or 3. A current of 0 or 4
    // yields an empty optional, which models a screen with no pane chosen.
    std::optional<HaloPaneMenu> currentPaneMenu() const override
    {
        return current >= 1 && current <= 3 ? std::optional<HaloPaneMenu>(menu) : std::nullopt;
    }
    bool isCurrentPaneInReaderOrFeed() const override { return readerOrFeed; }
    void showSelectedTab(int pane) override { heard("showSelectedTab", pane); }
    void browserBack(int pane) override { heard("browserBack", pane); }
    void browserForward(int pane) override { heard("browserForward", pane); }
    void reload_webView(int pane) override { heard("reload_webView", pane); }

    // The same menu is answered for whichever of the three panes is current.
    HaloPaneMenu menu;
    bool readerOrFeed { false };
};

class FakeHaloBrowserTools final : public HaloBrowserTools, FakeHaloRole {
public:
    explicit FakeHaloBrowserTools(HaloCallLog& log) : FakeHaloRole(log, "browserTools") { }
    // The address is logged after a space, so the test can check which address reached the window.
    void openURLInWindow(const std::string& url) override { heard("openURLInWindow", url); }
    void openLinkInAnotherPane(const std::string& url) override { heard("openLinkInAnotherPane", url); }
    void showNewURLBar() override { heard("showNewURLBar"); }
    void showFindOnPage() override { heard("showFindOnPage"); }
    void delHistory() override { heard("delHistory"); }
    void delCookies() override { heard("delCookies"); }
};

class FakeHaloReading final : public HaloReading, FakeHaloRole {
public:
    explicit FakeHaloReading(HaloCallLog& log) : FakeHaloRole(log, "reading") { }
    void readRSS(int pane) override { heard("readRSS", pane); }
    // The flag adds " then read" to the pane number. Pane 2 with true logs "reading.readerWebsite
    // 2 then read", and with false logs "reading.readerWebsite 2".
    void readerWebsite(int pane, bool thenTranslateOrReadAloud) override
    {
        heard("readerWebsite", std::to_string(pane) + (thenTranslateOrReadAloud ? " then read" : ""));
    }
    void saveReadLaterOffline(int pane) override { heard("saveReadLaterOffline", pane); }
    void readAloudWebPage() override { heard("readAloudWebPage"); }
};

class FakeHaloTranslation final : public HaloTranslation, FakeHaloRole {
public:
    explicit FakeHaloTranslation(HaloCallLog& log) : FakeHaloRole(log, "translation") { }
    void translateWebsite(int pane) override { heard("translateWebsite", pane); }
    void refreshTranslationTargets() override { heard("refreshTranslationTargets"); }
    // This returns a copy of targets. It stays empty until a test fills it, meaning the service
    // has not answered.
    std::optional<std::set<std::string>> translationTargets() override { return targets; }
    // Only keys listed in unreachableKeys are logged and answer true. Any other key returns false
    // with no entry, so the halo's path for a reachable translation runs.
    bool tellUnreachableTranslation(const std::string& key) override
    {
        if (!unreachableKeys.count(key))
            return false;
        heard("tellUnreachableTranslation", key);
        return true;
    }
    // The language round-trips through the field without a log entry. It starts as "en".
    std::string firstTranslationLanguage() const override { return language; }
    void setFirstTranslationLanguage(const std::string& code) override { language = code; }

    // None: the service has not said which languages it reaches.
    std::optional<std::set<std::string>> targets;
    std::set<std::string> unreachableKeys;
    std::string language { "en" };
};

// The look-ups' screen: the sites they open and the panes they load.
class FakeHaloLookUpsHost final : public LookUpsHost {
public:
    // It holds a reference to the selection string owned by FakeHaloFeatures. Clearing here
    // therefore empties that field, and a later read sees the cleared text.
    explicit FakeHaloLookUpsHost(std::string& selection) : m_selection(selection) { }
    std::string selectedWebText() const override { return m_selection; }
    void clearSelectedWebText() override { m_selection.clear(); }
    // This is a fixed answer that no test can change through this fake.
    std::string readAloudLanguage() const override { return "EnglishUs"; }
    // These answers and the no-op methods below write nothing, because this host has no call log.
    bool isEditingDocument() const override { return false; }
    void endDocumentTyping() override { }
    void setCurrentPane(int) override { }
    void showPaneIfHidden(int) override { }
    void showContextToolBar() override { }
    void prepareLookUpPane(int, const std::string&) override { }
    // Both load paths record in the same way, so loads alone cannot tell an in-place load from a
    // pane start.
    void loadInPlace(int, const std::optional<platform::net::URLRequest>& request) override { record(request); }
    void startPaneLoad(int, const std::optional<platform::net::URLRequest>& request) override { record(request); }

    // The addresses loaded, in order.
    std::vector<std::string> loads;

private:
    // An empty request records nothing, so loads holds only real addresses.
    void record(const std::optional<platform::net::URLRequest>& request)
    {
        if (request)
            loads.push_back(request->url().absoluteString());
    }
    std::string& m_selection;
};

// Each context-menu call from the halo becomes a "lookUps." entry in the shared log.
class FakeHaloLookUps final : public HaloLookUps, FakeHaloRole {
public:
    explicit FakeHaloLookUps(HaloCallLog& log) : FakeHaloRole(log, "lookUps") { }
    void googleContextMenu() override { heard("googleContextMenu"); }
    void bingContextMenu() override { heard("bingContextMenu"); }
    void yahooContextMenu() override { heard("yahooContextMenu"); }
    void wikiContextMenu() override { heard("wikiContextMenu"); }
    void dictionaryContextMenu() override { heard("dictionaryContextMenu"); }
};

// Unlike the other fakes it takes no log. Speech and look-ups are the real features, and their
// effects show in their own fakes' fields.
class FakeHaloFeatures final : public HaloFeatures {
public:
    // get() must run before the move, since afterwards lookUpsScreen is empty. The kept pointer is
    // how a test reads loads once LookUps owns the host.
    FakeHaloFeatures()
    {
        auto lookUpsScreen = std::make_unique<FakeHaloLookUpsHost>(selection);
        lookUpsHost = lookUpsScreen.get();
        // This runs in the body, after every member below has been constructed, so the panes,
        // device, notices and selection it uses already exist.
        looking = std::make_unique<LookUps>(lookUpsPanes, lookUpsDevice, lookUpsNotices, std::move(lookUpsScreen));
    }
    // Each call returns the same object that was created once at construction.
    ReadAloud& readAloud() override { return *speech; }
    LookUps& lookUps() override { return *looking; }

    FakeReadAloudRoles speechHost;
    // speechHost is declared above this line, so it is constructed before its roles() are handed
    // to ReadAloud::create.
    std::shared_ptr<ReadAloud> speech { ReadAloud::create(speechHost.roles()) };
    // The selection the look-ups look up.
    std::string selection;
    // Stays null only until the constructor body runs.
    FakeHaloLookUpsHost* lookUpsHost { nullptr };
    // The look-ups' panes, pane 1 the current one.
    FakePanes lookUpsPanes;
    FakeDevice lookUpsDevice;
    FakeNotices lookUpsNotices;
    std::unique_ptr<LookUps> looking;
};

// The two queries answer from editing and text, and every action is logged under "document.".
class FakeHaloDocument final : public HaloDocument, FakeHaloRole {
public:
    explicit FakeHaloDocument(HaloCallLog& log) : FakeHaloRole(log, "document") { }
    bool isEditingDocument() const override { return editing; }
    std::string documentText() const override { return text; }
    void endDocumentTyping() override { heard("endDocumentTyping"); }
    void scribelContextMenuL() override { heard("scribelContextMenuL"); }
    void scribelContextMenu() override { heard("scribelContextMenu"); }
    void createNewScribel() override { heard("createNewScribel"); }
    void undoTextView() override { heard("undoTextView"); }
    void redoTextView() override { heard("redoTextView"); }

    bool editing { false };
    std::string text;
};

class FakeHaloDocumentOutput final : public HaloDocumentOutput, FakeHaloRole {
public:
    explicit FakeHaloDocumentOutput(HaloCallLog& log) : FakeHaloRole(log, "documentOutput") { }
    void emailScribel() override { heard("emailScribel"); }
    void emailPDFScribel() override { heard("emailPDFScribel"); }
    void printScribel() override { heard("printScribel"); }
    void previewHTMLScribel() override { heard("previewHTMLScribel"); }
    void copyScribel() override { heard("copyScribel"); }
};

class FakeHaloSketch final : public HaloSketch, FakeHaloRole {
public:
    explicit FakeHaloSketch(HaloCallLog& log) : FakeHaloRole(log, "sketch") { }
    void toggleSkecthEditor() override { heard("toggleSkecthEditor"); }
    void copySketch() override { heard("copySketch"); }
    void emailSketch() override { heard("emailSketch"); }
    void loadSketchFromPhotos() override { heard("loadSketchFromPhotos"); }
    void saveSketchInPhotos() override { heard("saveSketchInPhotos"); }
};

class FakeHaloLibrary final : public HaloLibrary, FakeHaloRole {
public:
    explicit FakeHaloLibrary(HaloCallLog& log) : FakeHaloRole(log, "library") { }
    void toggleLauncher() override { heard("toggleLauncher"); }
    void addNewIcon() override { heard("addNewIcon"); }
    void showSavedDocuments() override { heard("showSavedDocuments"); }
    void toCloudStore() override { heard("toCloudStore"); }
    void unlinkCloudStore() override { heard("unlinkCloudStore"); }
};

class FakeHaloPageSharing final : public HaloPageSharing, FakeHaloRole {
public:
    explicit FakeHaloPageSharing(HaloCallLog& log) : FakeHaloRole(log, "pageSharing") { }
    void emailWebsite(int pane) override { heard("emailWebsite", pane); }
    void twitterWebsite(int pane) override { heard("twitterWebsite", pane); }
    void facebookWebsite(int pane) override { heard("facebookWebsite", pane); }
    void shareWebsiteWith(int pane) override { heard("shareWebsiteWith", pane); }
};

class FakeHaloTextSharing final : public HaloTextSharing, FakeHaloRole {
public:
    explicit FakeHaloTextSharing(HaloCallLog& log) : FakeHaloRole(log, "textSharing") { }
    void emailContextMenu() override { heard("emailContextMenu"); }
    void emailSelectionMarkup(const std::string& selectionHTML) override { heard("emailSelectionMarkup", selectionHTML); }
    void twitterContextMenu() override { heard("twitterContextMenu"); }
    void facebookContextMenu() override { heard("facebookContextMenu"); }
    void shareSelectedTextWith() override { heard("shareSelectedTextWith"); }
    void shareDocumentTextWith() override { heard("shareDocumentTextWith"); }
};

class FakeHaloTellAFriend final : public HaloTellAFriend, FakeHaloRole {
public:
    explicit FakeHaloTellAFriend(HaloCallLog& log) : FakeHaloRole(log, "tellAFriend") { }
    void sendTellAFriendEmail() override { heard("sendTellAFriendEmail"); }
    void sendFeedbackEmail() override { heard("sendFeedbackEmail"); }
    void postTellAFriendTwitter() override { heard("postTellAFriendTwitter"); }
    void postTellAFriendFacebook() override { heard("postTellAFriendFacebook"); }
};

// One fake of each role over one log.
struct FakeHaloScreen {
    // Each call hands over the same member objects, so a halo built from any returned set writes
    // into calls.
    HaloRoles roles()
    {
        return { window, controls, panes, browserTools, reading, translation, lookUps, features, document, documentOutput, sketch, library,
            pageSharing, textSharing, tellAFriend };
    }

    // This must stay declared before the fakes. Members are built in declaration order, and each
    // fake below binds a reference to this vector.
    HaloCallLog calls;
    FakeHaloWindow window { calls };
    FakeHaloControls controls { calls };
    FakeHaloPanes panes { calls };
    FakeHaloBrowserTools browserTools { calls };
    FakeHaloReading reading { calls };
    FakeHaloTranslation translation { calls };
    FakeHaloLookUps lookUps { calls };
    // Takes no log, because it records through its own fakes instead.
    FakeHaloFeatures features;
    FakeHaloDocument document { calls };
    FakeHaloDocumentOutput documentOutput { calls };
    FakeHaloSketch sketch { calls };
    FakeHaloLibrary library { calls };
    FakeHaloPageSharing pageSharing { calls };
    FakeHaloTextSharing textSharing { calls };
    FakeHaloTellAFriend tellAFriend { calls };
};

}
