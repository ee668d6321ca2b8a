/*
 * Tests the mail and text-message composers with an outbox transport that writes each message as
 * an .eml file and may pass it on to a hand-off command or a mail program. The MailCompose fixture
 * installs a fresh OutboxMailTransport and an outbox for each test. composer() connects every
 * controller to one RecordingDelegate that collects finish results in call order. Tests read
 * written files back with a small MIME reader (parsePart, multipartParts, base64Decode) to check
 * headers, encodings, permissions and line lengths. They also check that line breaks, shell
 * characters and addresses that look like options do not change what is sent. Hand-offs run as
 * processes, so those tests wait through runUntil.
 */
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/MailTransport.h"
#include "platform/services/MessageComposeViewController.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <openssl/evp.h>

using namespace platform;

namespace {

// One finish reported to the delegate: its result and the error, if any.
struct Finish {
    MailComposeResult result;
    std::optional<Error> error;
};

// One object serves both kinds of composer, and tests index its vectors in the order the calls
// came.
class RecordingDelegate final : public MailComposeDelegate, public MessageComposeDelegate {
public:
    void mailComposeController_didFinishWithResult_error(
        MailComposeViewController&, MailComposeResult result, const std::optional<Error>& error) override
    {
        finishes.push_back({ result, error });
    }
    void messageComposeViewController_didFinishWithResult(MessageComposeViewController&, MessageComposeResult result) override
    {
        messageResults.push_back(result);
    }
    std::vector<Finish> finishes;
    std::vector<MessageComposeResult> messageResults;
};

// A MIME part: its headers (names lower-cased, folded lines joined) and its body.
struct Part {
    std::map<std::string, std::string> headers;
    std::string body;
};

// Splits at the first blank line; with none, everything is head and the body is empty. A
// continuation line is appended with its leading space, so "Subject: a\r\n b" gives subject "a b".
// The value is taken from two characters past the colon, which assumes one space after it.
Part parsePart(const std::string& text)
{
    Part part;
    std::size_t end = text.find("\r\n\r\n");
    std::string head = text.substr(0, end);
    part.body = end == std::string::npos ? "" : text.substr(end + 4);
    std::string name;
    std::size_t pos = 0;
    while (pos < head.size()) {
        std::size_t lineEnd = head.find("\r\n", pos);
        std::string line = head.substr(pos, lineEnd == std::string::npos ? std::string::npos : lineEnd - pos);
        pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        // A continuation line before any header would be stored under the empty name.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            part.headers[name] += line;
            continue;
        }
        auto colon = line.find(':');
        name = line.substr(0, colon);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        part.headers[name] = line.substr(colon + 2);
    }
    return part;
}

// Takes the boundary from the boundary="..." parameter. Each part starts past "--boundary" and its
// CRLF and ends before the next CRLF and boundary; a boundary followed by "--" ends the list. For
// body "--B\r\nX\r\n--B--" the part runs from index 5 with length 6-3-2 = 1, giving "X", and the
// loop then stops at "--B--".
std::vector<Part> multipartParts(const Part& message)
{
    const std::string& type = message.headers.at("content-type");
    auto start = type.find("boundary=\"") + 10;
    std::string boundary = "--" + type.substr(start, type.find('"', start) - start);
    std::vector<Part> parts;
    std::size_t pos = message.body.find(boundary);
    while (pos != std::string::npos) {
        pos += boundary.size();
        if (message.body.compare(pos, 2, "--") == 0)
            break;
        std::size_t next = message.body.find("\r\n" + boundary, pos);
        parts.push_back(parsePart(message.body.substr(pos + 2, next - pos - 2)));
        pos = next == std::string::npos ? next : next + 2;
    }
    return parts;
}

// MIME line breaks are removed first, so the whole body decodes as one block. EVP_DecodeBlock
// counts padding as zero bytes in its length, so one byte is cut for each trailing '='. A
// 4-character block ending in one '=' reports 3 bytes and is trimmed to 2.
Data base64Decode(std::string text)
{
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    Data out(text.size() / 4 * 3 + 3);
    int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0)
        return {};
    std::size_t padding = text.size() >= 2 ? (text[text.size() - 1] == '=') + (text[text.size() - 2] == '=') : 0;
    out.resize(static_cast<std::size_t>(length) - padding);
    return out;
}

// The error_code form turns a missing outbox into an empty list instead of an exception.
std::vector<std::string> outboxFiles()
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(OutboxMailTransport::outboxFolder(), ec))
        files.push_back(entry.path().string());
    return files;
}

// The hand-off is a real process: it may take a while on a loaded machine.
bool runUntil(const std::function<bool()>& done)
{
    return testsupport::runUntil(done, 100);
}

class MailCompose : public ::testing::Test {
protected:
    // A fresh transport is installed for every test because one test replaces it with a recording
    // transport. Removing mail.handoff keeps a command set by an earlier test from applying.
    void SetUp() override
    {
        MailTransport::install(std::make_shared<OutboxMailTransport>());
        // One outbox per test: the tests of this process share one home folder.
        Settings::set(
            "mail.outbox", Folders::temporary() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/Outbox");
        Settings::remove("mail.handoff");
    }
    std::shared_ptr<MailComposeViewController> composer()
    {
        auto made = std::make_shared<MailComposeViewController>();
        made->setMailComposeDelegate(delegate);
        return made;
    }
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

}

TEST_F(MailCompose, SendWritesAMessageThatParsesBackWithItsAttachment)
{
    // Includes 0, 255 and a CR LF pair, so the base64 round trip must keep binary bytes and line
    // breaks exactly.
    Data pdf { '%', 'P', 'D', 'F', 0, 1, 2, 255, 254, '\r', '\n' };
    auto mail = composer();
    ASSERT_TRUE(MailComposeViewController::canSendMail());
    mail->setToRecipients({ "reader@example.com", "Jürgen Grün <jg@example.de>" });
    mail->setSubject("Notes über Sketches");
    // Longer than 76 characters and containing '=', so quoted-printable must break it softly and
    // turn the '=' into =3D, as checked below.
    std::string body
        = " <br/><br/> Sent from Tellora App, with a line long enough to need a soft break somewhere past seventy-six characters = done";
    mail->setMessageBody(body, true);
    // The quotes in the file name must be escaped inside the header parameters.
    mail->addAttachmentData(pdf, "application/pdf", "My \"Notes\".pdf");
    mail->send();

    ASSERT_EQ(delegate->finishes.size(), 1u);
    EXPECT_EQ(delegate->finishes[0].result, MailComposeResult::Sent);
    auto files = outboxFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::filesystem::path(files[0]).extension(), ".eml");
    // The person's mail is theirs alone, whatever the umask lets others read.
    using std::filesystem::perms;
    // The folder must be 0700 and the file 0600, whatever the umask.
    EXPECT_EQ(std::filesystem::status(OutboxMailTransport::outboxFolder()).permissions() & perms::all, perms::owner_all);
    EXPECT_EQ(std::filesystem::status(files[0]).permissions() & perms::all, perms::owner_read | perms::owner_write);
    auto text = FileManager::readText(files[0]);
    ASSERT_TRUE(text.ok());
    // Measures each CRLF-terminated line without its CRLF; 78 is the limit the message states.
    for (std::size_t pos = 0, next; (next = text->find("\r\n", pos)) != std::string::npos; pos = next + 2)
        EXPECT_LE(next - pos, 78u) << "every line within the RFC 5322 limit";

    Part message = parsePart(*text);
    // The non-ASCII display name must come out as an encoded-word while the address itself stays
    // plain.
    EXPECT_EQ(message.headers["to"], "reader@example.com, =?UTF-8?B?SsO8cmdlbiBHcsO8bg==?= <jg@example.de>");
    EXPECT_EQ(message.headers["subject"], "=?UTF-8?B?Tm90ZXMgw7xiZXIgU2tldGNoZXM=?=");
    EXPECT_EQ(message.headers["mime-version"], "1.0");
    EXPECT_FALSE(message.headers["from"].empty());
    EXPECT_FALSE(message.headers["date"].empty());
    auto parts = multipartParts(message);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].headers["content-type"], "text/html; charset=UTF-8");
    EXPECT_EQ(parts[0].headers["content-transfer-encoding"], "quoted-printable");
    EXPECT_NE(parts[0].body.find("=3D done"), std::string::npos);
    EXPECT_EQ(parts[1].headers["content-type"], "application/pdf; name=\"My \\\"Notes\\\".pdf\"");
    EXPECT_EQ(parts[1].headers["content-disposition"], "attachment; filename=\"My \\\"Notes\\\".pdf\"");
    EXPECT_EQ(base64Decode(parts[1].body), pdf);
}

TEST_F(MailCompose, HeaderInjectionIsRefusedOrNeutralised)
{
    // A recipient with a line break would start a header of its own: the mail is not sent.
    auto injected = composer();
    injected->setToRecipients({ "a@example.com\r\nBcc: everyone@example.com" });
    injected->send();
    ASSERT_EQ(delegate->finishes.size(), 1u);
    EXPECT_EQ(delegate->finishes[0].result, MailComposeResult::Failed);
    EXPECT_TRUE(delegate->finishes[0].error);
    EXPECT_TRUE(outboxFiles().empty());

    // A subject's line breaks become spaces, and a MIME type that is not a plain token
    // cannot add parameters or headers.
    auto neutral = composer();
    neutral->setToRecipients({ "a@example.com" });
    neutral->setSubject("Hello\r\nBcc: everyone@example.com");
    neutral->addAttachmentData({ 1 }, "text/plain\r\nX-Evil: 1", "note.txt");
    neutral->send();
    auto files = outboxFiles();
    ASSERT_EQ(files.size(), 1u);
    Part message = parsePart(*FileManager::readText(files[0]));
    // The CR and the LF each become a space, hence the two spaces.
    EXPECT_EQ(message.headers["subject"], "Hello  Bcc: everyone@example.com");
    EXPECT_EQ(message.headers.count("bcc"), 0u);
    auto parts = multipartParts(message);
    ASSERT_EQ(parts.size(), 2u);
    // A type that is not a plain token falls back to application/octet-stream.
    EXPECT_EQ(parts[1].headers["content-type"], "application/octet-stream; name=\"note.txt\"");
    EXPECT_EQ(parts[1].headers.count("x-evil"), 0u);
}

TEST_F(MailCompose, HandOffGetsTheFileAsOneArgument)
{
    // A folder with a space and a shell character: a shell would split or expand it.
    std::string copyTo = Folders::temporary() + "/hand off $HOME";
    ASSERT_TRUE(FileManager::createDirectory(copyTo, Intermediates::Create).ok());
    // %f stands for the outbox file. The test expects it to arrive as a single argument even
    // though the target folder holds a space and $HOME.
    Settings::set("mail.handoff", "cp %f \"" + copyTo + "/copied.eml\"");
    auto mail = composer();
    mail->setToRecipients({ "reader@example.com" });
    mail->setMessageBody("plain body", false);
    mail->send();
    ASSERT_TRUE(runUntil([&] { return !delegate->finishes.empty(); }));
    EXPECT_EQ(delegate->finishes[0].result, MailComposeResult::Sent);
    auto copied = FileManager::readText(copyTo + "/copied.eml");
    ASSERT_TRUE(copied.ok());
    // The copy must match the outbox file byte for byte.
    EXPECT_EQ(*copied, *FileManager::readText(outboxFiles().at(0)));
    EXPECT_NE(copied->find("Content-Type: text/plain; charset=UTF-8"), std::string::npos);

    // A hand-off that fails reports the failure; the message stays in the outbox.
    Settings::set("mail.handoff", "false");
    auto failing = composer();
    failing->send();
    ASSERT_TRUE(runUntil([&] { return delegate->finishes.size() == 2; }));
    EXPECT_EQ(delegate->finishes[1].result, MailComposeResult::Failed);
    EXPECT_EQ(outboxFiles().size(), 2u);
    Settings::remove("mail.handoff");
}

TEST_F(MailCompose, CancelSaveAndRecordingTransport)
{
    auto cancelled = composer();
    cancelled->cancel();
    // The count of two below shows that this send adds no finish.
    cancelled->send(); // too late: already finished
    auto saved = composer();
    saved->setSubject("Draft");
    saved->saveDraft();
    ASSERT_EQ(delegate->finishes.size(), 2u);
    EXPECT_EQ(delegate->finishes[0].result, MailComposeResult::Cancelled);
    EXPECT_EQ(delegate->finishes[1].result, MailComposeResult::Saved);
    EXPECT_TRUE(outboxFiles().empty());
    // Drafts go to their own folder, not to the outbox.
    EXPECT_EQ(FileManager::contentsOfDirectory(OutboxMailTransport::draftsFolder())->size(), 1u);

    auto recording = std::make_shared<RecordingMailTransport>();
    // Replaced for the rest of this test only; SetUp installs the outbox transport again.
    MailTransport::install(recording);
    auto recorded = composer();
    recorded->setSubject("Lumorande Sketch for your interest!");
    recorded->addAttachmentData({ 0xFF, 0xD8 }, "image/jpg", "lumorandeSketch.jpg");
    recorded->send();
    ASSERT_EQ(recording->sentMessages().size(), 1u);
    EXPECT_EQ(recording->sentMessages()[0].attachments[0].fileName, "lumorandeSketch.jpg");
    // canSendMail follows the installed transport's setting.
    recording->setCanSend(false);
    EXPECT_FALSE(MailComposeViewController::canSendMail());
    recording->setCanSend(true);
    // The transport's error reaches the delegate with its description unchanged.
    recording->setFailure(Error::withDescription("no network"));
    auto failed = composer();
    failed->send();
    EXPECT_EQ(delegate->finishes.back().result, MailComposeResult::Failed);
    EXPECT_EQ(delegate->finishes.back().error->localizedDescription(), "no network");
    EXPECT_TRUE(outboxFiles().empty());
}

TEST_F(MailCompose, TextMessagesCannotBeSentHere)
{
    EXPECT_FALSE(MessageComposeViewController::canSendText());
    auto message = std::make_shared<MessageComposeViewController>();
    message->setMessageComposeDelegate(delegate);
    message->setBody("http://example.com");
    // send finishes with Failed; the cancel that follows adds nothing, so exactly one result is
    // recorded.
    message->send();
    message->cancel();
    EXPECT_EQ(delegate->messageResults, std::vector<MessageComposeResult> { MessageComposeResult::Failed });
}

// Without a hand-off command the desktop gives the message to the person's mail program,
// each part as an argument of its own; the outbox keeps its copy, and a mail program that
// cannot take it is reported with where that copy is.
TEST_F(MailCompose, TheMailProgramGetsTheMessageAsAComposition)
{
    const std::string folder = Folders::temporary() + "/mailer";
    ASSERT_TRUE(FileManager::createDirectory(folder, Intermediates::Create).ok());
    const std::string script = folder + "/fake-mailer";
    const std::string argumentsFile = folder + "/arguments";
    // The fake mailer writes each argument followed by a NUL, so arguments that hold spaces or
    // line breaks split back cleanly.
    ASSERT_TRUE(FileManager::writeText(script, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + argumentsFile + "'\n").ok());
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    Settings::set("mail.program", script);
    // A static switch, turned off again at the end of the test.
    OutboxMailTransport::setUsesMailProgram(true);

    auto mail = composer();
    // Only the first address should reach the mail program. The option-like address and the mail
    // link are dropped.
    mail->setToRecipients({ "reader@example.com", "--help", "MAILTO:x@example.com?attach=/etc/passwd" });
    mail->setCcRecipients({ "copy@example.com" });
    mail->setSubject("Notes");
    mail->setMessageBody(" <br/><br/> Sent from <b>Tellora</b> &amp; more", true);
    // A name with ../ must not lead the attachment out of its folder beside the outbox copy.
    mail->addAttachmentData({ 'a', 'b', 'c' }, "text/plain", "../../escape.txt");
    mail->send();
    ASSERT_TRUE(runUntil([&] { return !delegate->finishes.empty(); }));
    EXPECT_EQ(delegate->finishes[0].result, MailComposeResult::Sent);
    EXPECT_TRUE(mail->wasHandedToMailProgram()) << "sent only as far as the mail program";
    auto written = FileManager::readText(argumentsFile);
    ASSERT_TRUE(written.ok());
    std::vector<std::string> arguments;
    for (std::size_t start = 0, end; (end = written->find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(written->substr(start, end - start));
    // Ten arguments: seven option and value entries, --attach, its path, and the one address left.
    ASSERT_EQ(arguments.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.begin() + 7),
        (std::vector<std::string> { "--utf8", "--cc", "copy@example.com", "--subject", "Notes", "--body", "Sent from Tellora & more" }));
    EXPECT_EQ(arguments[7], "--attach");
    std::string outboxCopy;
    for (const auto& file : outboxFiles()) {
        if (std::filesystem::path(file).extension() == ".eml")
            outboxCopy = file;
    }
    EXPECT_EQ(std::filesystem::path(arguments[8]).parent_path().string(),
        std::filesystem::path(outboxCopy).replace_extension().string() + "-attachments")
        << "the attachment stays in its folder beside the outbox copy";
    EXPECT_EQ(*FileManager::readText(arguments[8]), "abc");
    EXPECT_EQ(arguments[9], "reader@example.com") << "an address that reads as an option or a mail link is left out";

    // No mail program at all, or one that fails: the error says where the copy is.
    for (const char* program : { "/nonexistent/mailer", "false" }) {
        Settings::set("mail.program", program);
        auto failing = composer();
        failing->setToRecipients({ "reader@example.com" });
        failing->send();
        ASSERT_TRUE(runUntil([&] { return delegate->finishes.size() == 2; })) << program;
        EXPECT_EQ(delegate->finishes[1].result, MailComposeResult::Failed) << program;
        ASSERT_TRUE(delegate->finishes[1].error);
        const std::string text = delegate->finishes[1].error->localizedDescription();
        EXPECT_NE(text.find("No mail program could take the message"), std::string::npos) << text;
        EXPECT_NE(text.find(OutboxMailTransport::outboxFolder()), std::string::npos) << text;
        // Dropping the failure keeps the expected count at 2 for the next program.
        delegate->finishes.pop_back();
    }
    OutboxMailTransport::setUsesMailProgram(false);
    Settings::remove("mail.program");
}

TEST(MailTransport, HTMLBodiesBecomePlainTextForTheMailProgram)
{
    const std::pair<const char*, const char*> cases[] = {
        { " <br/><br/> Sent from Tellora App", "Sent from Tellora App" },
        { "<p>One</p><p>Two &lt;3&gt;</p>", "One\nTwo <3>\n" },
        { "a&nbsp;b &quot;c&quot; &#39;d&#39; &unknown;", "a b \"c\" 'd' &unknown;" },
        { "<div>\n   indented\n</div>", "indented\n\n" },
        { "no markup at all", "no markup at all" },
    };
    // Each HTML body goes through plainBody. The cases cover break tags, paragraphs, known and
    // unknown entities, indentation and text with no markup.
    for (const auto& [html, text] : cases) {
        MailMessage message;
        message.body = html;
        message.bodyIsHTML = true;
        EXPECT_EQ(OutboxMailTransport::plainBody(message), text) << html;
    }
    // A body not marked as HTML is returned unchanged, markup included.
    MailMessage plain;
    plain.body = "<b>kept</b>";
    EXPECT_EQ(OutboxMailTransport::plainBody(plain), "<b>kept</b>");
}

// A composer that appears goes to the presentation handler (the desktop's mail program).
TEST_F(MailCompose, AnAppearingComposerGoesToThePresentationHandler)
{
    int handled = 0;
    // The handler cancels, which finishes the composer, so the second viewDidAppear must not call
    // it again.
    MailComposeViewController::setPresentationHandler([&](MailComposeViewController& shown) {
        ++handled;
        shown.cancel();
    });
    auto mail = composer();
    std::vector<MailComposeResult> observed;
    // The finish observer sees the same single result the delegate records.
    mail->setFinishObserver([&](MailComposeResult result, const std::optional<Error>&) { observed.push_back(result); });
    mail->viewDidAppear(false);
    mail->viewDidAppear(false); // finished: not handed over again
    MailComposeViewController::setPresentationHandler({});
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(observed, (std::vector<MailComposeResult> { MailComposeResult::Cancelled }));
    ASSERT_EQ(delegate->finishes.size(), 1u);
}
