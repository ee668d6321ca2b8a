/*
 * Tests LocalSpeechService, the in-application service that the "local" host settings select,
 * through LocalServiceFixture. The first test sends raw HTTP requests and checks the status and
 * body of each operation and each refusal, including requests made without the start's secret.
 * Later tests have the platform sessions talk to it, make it fail to start, cancel a conversion
 * during start, and use a user-set host instead. The last test kills the service's process and
 * checks that the next use restarts it. Page messages are built by message(), and alerts left by
 * failures are dismissed so they do not reach the next case.
 */
#include "LocalSpeechServiceSupport.h"

#include "speech/ASRSession.h"
#include "speech/DialogSession.h"
#include "speech/FastDialogSession.h"
#include "speech/SpeechPlatform.h"

#include "platform/audio/MpegFrameHeader.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <regex>
#include <unistd.h>

using namespace speechtest;

namespace {

// The trailer the service accepts. The "wrong trailer token" case changes only its last digit.
constexpr const char* kTrailer = "83b91c07fa462";

std::string message(const std::string& code, const std::string& payload, const std::string& trailer = kTrailer)
{
    // For example, message("9627500482794", "QRV83") gives "_9627500482794_QRV83_83b91c07fa462_".
    return "_" + code + "_" + payload + "_" + trailer + "_";
}

void dismissAlerts()
{
    for (auto& alert : platform::AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
}

}

TEST(LocalSpeechService, AnswersEveryOperationAndRefusesWhatItDidNotIssue)
{
    LocalServiceFixture f;
    const std::string host = f.start();
    ASSERT_FALSE(host.empty());
    ASSERT_TRUE(host.starts_with("127.0.0.1:")) << "loopback only";
    const std::string page = "http://" + host + "/47c2d9a0e13b58.html";
    auto post = [&](const std::string& body) { return LocalServiceFixture::exchange(page, "POST", body); };

    auto idAnswer = post(message("9627500482794", "QRV83"));
    ASSERT_EQ(idAnswer.status, 200);
    // The id is everything before the first "|||". The check below confirms the separator is
    // there, since with npos substr would return the whole body.
    const std::string id = idAnswer.body.substr(0, idAnswer.body.find("|||"));
    ASSERT_FALSE(id.empty());
    ASSERT_NE(idAnswer.body.find("|||"), std::string::npos);

    // The host's dots are escaped so they match only themselves. A valid reply is digits, "|||",
    // then this host's /sounds/ path with 32 lowercase hex digits and ".mp3".
    const std::regex soundReply(
        "[0-9]+\\|\\|\\|http://" + std::regex_replace(host, std::regex("\\."), "\\.") + "/sounds/[0-9a-f]{32}\\.mp3");
    struct Case {
        const char* name;
        std::string method;
        std::string path;
        std::string body;
        int status;
        std::string reply; // "sound": a sound URL of this service; empty: not looked at
    };
    // One character over the 30000 limit that the 413 cases check.
    const std::string tooLong = std::string(30001, 'a');
    // Two UTF-16 units each: 15001 of them are 30002 characters in 60004 bytes.
    std::string tooLongWide;
    // Counted as code points, 15001 would be under the limit. The expected 413 shows that the
    // limit counts UTF-16 units.
    for (int i = 0; i < 15001; ++i)
        tooLongWide += "\xF0\x9F\x98\x80";
    // Requests must carry an issued, non-empty id, the right client code and the right trailer.
    // Uploads are a count, "*", then exactly that many bytes, and the recognition servlet also
    // wants Speex. The page takes only POST, and sound names the service never made get 404. Even
    // accepted result steps answer "Not Recognized".
    const std::vector<Case> cases {
        { "language step", "POST", "/47c2d9a0e13b58.html", message("3523538974664", id + "|es-es-midp"), 200, "" },
        { "text to speech, format 0", "POST", "/47c2d9a0e13b58.html",
            message("7972882937251", id + "|\\language=German  \\voice=Katrin \\speed=40 Guten Tag"), 200, "sound" },
        { "text to speech, format 1", "POST", "/47c2d9a0e13b58.html", message("7292358627517", id + "|Hello_there | world"), 200, "sound" },
        { "a file name in the text names no file", "POST", "/47c2d9a0e13b58.html",
            message("7972882937251", id + "|../../etc/passwd; rm -rf / $(reboot)"), 200, "sound" },
        { "fast dialog result", "POST", "/47c2d9a0e13b58.html", message("2681105102274", "A" + id), 200, "Not Recognized" },
        { "recognition result holds no recognised text", "POST", "/47c2d9a0e13b58.html", message("7152346476278", "A" + id), 200,
            "Not Recognized" },
        { "wrong client code", "POST", "/47c2d9a0e13b58.html", message("9627500482794", "QRV84"), 403, "" },
        { "wrong trailer token", "POST", "/47c2d9a0e13b58.html", message("7972882937251", id + "|Hello", "83b91c07fa463"), 403, "" },
        { "unknown operation", "POST", "/47c2d9a0e13b58.html", message("1234567890123", id + "|Hello"), 400, "" },
        { "not a message", "POST", "/47c2d9a0e13b58.html", "hello", 400, "" },
        { "language step, id not issued", "POST", "/47c2d9a0e13b58.html", message("3523538974664", "0123456789abcdef|es-es-midp"), 403,
            "" },
        { "text to speech, id not issued", "POST", "/47c2d9a0e13b58.html", message("7972882937251", "0123456789abcdef|Hello"), 403, "" },
        { "text to speech, empty id", "POST", "/47c2d9a0e13b58.html", message("7972882937251", "|Hello"), 403, "" },
        { "fast dialog result, id not issued", "POST", "/47c2d9a0e13b58.html", message("2681105102274", "A0123456789abcdef"), 403, "" },
        { "text over 30000 characters", "POST", "/47c2d9a0e13b58.html", message("7972882937251", id + "|" + tooLong), 413, "" },
        { "text over 30000 UTF-16 units", "POST", "/47c2d9a0e13b58.html", message("7972882937251", id + "|" + tooLongWide), 413, "" },
        { "dialog servlet", "POST", "/quendaPlatica/servlet/quendaPlatica", "ID=" + id + "&qst=Hola", 501, "" },
        { "dialog servlet, id not issued", "POST", "/quendaPlatica/servlet/quendaPlatica", "ID=nobody&qst=Hola", 403, "" },
        { "fast dialog upload", "POST", "/quendaServer/servlet/quendaServer", id + "&es-es&3*abc", 200, "OK" },
        { "recognition upload that is not Speex", "POST", "/RecServer/servlet/recservlet?name=" + id + "&type=spx", "3*a*c", 400, "" },
        { "upload shorter than its count", "POST", "/RecServer/servlet/recservlet?name=" + id + "&type=spx", "4*abc", 400, "" },
        { "upload without a count", "POST", "/quendaServer/servlet/quendaServer", id + "&es-es&abc", 400, "" },
        { "empty upload", "POST", "/RecServer/servlet/recservlet?name=" + id + "&type=spx", "0*", 400, "" },
        { "recognition upload, id not issued", "POST", "/RecServer/servlet/recservlet?name=nobody&type=spx", "3*abc", 403, "" },
        { "message page by GET", "GET", "/47c2d9a0e13b58.html", "", 405, "" },
        { "a sound never made", "GET", "/sounds/0123456789abcdef0123456789abcdef.mp3", "", 404, "" },
        { "a file name as a sound", "GET", "/sounds/..%2F..%2Fetc%2Fpasswd", "", 404, "" },
        { "another page", "GET", "/index.html", "", 404, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = LocalServiceFixture::exchange("http://" + host + c.path, c.method, c.body);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        if (c.reply == "sound") {
            EXPECT_TRUE(std::regex_match(answer.body, soundReply)) << answer.body;
        } else if (!c.reply.empty()) {
            EXPECT_EQ(answer.body, c.reply);
        }
        // A refusal must never carry "|||", so no refused request is given a sound URL.
        if (c.status != 200) {
            EXPECT_EQ(answer.body.find("|||"), std::string::npos) << "no sound for a refused request";
        }
    }

    // Another local process or a page knows the settings' tokens but not this start's
    // secret; a rebound name brings the secret of nobody.
    const std::string idRequest = message("9627500482794", "QRV83");
    // A request without this start's secret is refused with 403.
    EXPECT_EQ(LocalServiceFixture::exchange(page, "POST", idRequest, LocalServiceFixture::Authorized::No).status, 403);
    // The secret alone is not enough: a Host header naming another host is refused with 403 too.
    EXPECT_EQ(LocalServiceFixture::exchange(page, "POST", idRequest, LocalServiceFixture::Authorized::Yes, "attacker.example").status, 403);

    // The sound is MP3 that starts with a frame and plays as long as the text needs.
    auto reply = post(message("7972882937251", id + "|\\language=EnglishUs  \\voice=Dave \\speed=85 Hello, world."));
    ASSERT_EQ(reply.status, 200);
    // The sound URL starts 3 characters after "|||".
    auto sound = LocalServiceFixture::exchange(reply.body.substr(reply.body.find("|||") + 3));
    EXPECT_EQ(sound.status, 200);
    EXPECT_EQ(sound.mimeType, "audio/mpeg");
    // At least 1000 bytes, so the text became more than a stub.
    ASSERT_GE(sound.body.size(), 1000u);
    // The first bytes must parse as an MPEG frame header, and its rate and channel count are
    // checked below.
    auto header = platform::audio::MpegFrameHeader::parse(reinterpret_cast<const std::uint8_t*>(sound.body.data()), sound.body.size());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->sampleRate, 22050u);
    EXPECT_EQ(header->channels, 1u);
    // A second listener hears the same sound again.
    EXPECT_EQ(LocalServiceFixture::exchange(reply.body.substr(reply.body.find("|||") + 3)).body, sound.body);
}

// Uses the real sessions against the local service. TTS succeeds with a sound URL on the
// platform's own host. The dialog servlet's 501 reaches DialogSession as code 4. The fast dialog
// upload is taken but recognises nothing, giving code 0. Three bytes that are no recording are
// refused, giving ASR status 5.
TEST(LocalSpeechService, SessionsSpeakToItAndDialogAndRecognitionGetNoRecognisedText)
{
    LocalServiceFixture f;
    // The first conversion starts the service itself.
    auto tts = TTSSession::create();
    auto listener = std::make_shared<Listener>();
    tts->startConvertingText_format_delegate("\\language=EnglishUs  \\voice=Susan \\speed=40 Hello ", 0, listener);
    ASSERT_TRUE(runUntil([&] { return !listener->reports.empty(); }, 30));
    ASSERT_EQ(listener->reports[0].status, 0) << listener->reports[0].text;
    // acceptedSoundURL must accept the URL the local service handed out.
    EXPECT_TRUE(SpeechPlatform::acceptedSoundURL(listener->reports[0].text)) << "the sound is on the platform's own host";

    struct DialogListener : DialogSessionListener {
        void dialogSession_completedWithCode_reply(DialogSession*, int code, const std::optional<std::string>&) override
        {
            codes.push_back(code);
        }
        std::vector<int> codes;
    };
    auto dialogListener = std::make_shared<DialogListener>();
    auto dialog = DialogSession::create();
    dialog->startDialog_delegate("Hola", dialogListener);
    ASSERT_TRUE(runUntil([&] { return !dialogListener->codes.empty(); }, 30));
    EXPECT_EQ(dialogListener->codes[0], 4) << "a dialog answer other than 200";

    struct FastListener : FastDialogSessionListener {
        void fastDialogSession_completedWithCode_text_audioData(
            FastDialogSession&, int code, const std::optional<std::string>&, const platform::Data&) override
        {
            codes.push_back(code);
        }
        std::vector<int> codes;
    };
    auto fastListener = std::make_shared<FastListener>();
    auto fast = FastDialogSession::create();
    fast->startSession_format_delegate(platform::Data { 1, 2, 3 }, 0, fastListener);
    ASSERT_TRUE(runUntil([&] { return !fastListener->codes.empty(); }, 30));
    EXPECT_EQ(fastListener->codes[0], 0) << "the upload is taken and its result recognises nothing";

    struct RecognitionListener : ASRSessionListener {
        void asrSession_recognitionCompletedWithStatus_andText(ASRSession&, int status, const std::string&) override
        {
            statuses.push_back(status);
        }
        std::vector<int> statuses;
    };
    auto recognitionListener = std::make_shared<RecognitionListener>();
    auto recognition = ASRSession::create();
    recognition->recognizeAudioData_delegate(platform::Data { 1, 2, 3 }, recognitionListener);
    ASSERT_TRUE(runUntil([&] { return !recognitionListener->statuses.empty(); }, 30));
    EXPECT_EQ(recognitionListener->statuses[0], 5) << "bytes that are no recording are refused";
}

TEST(LocalSpeechService, AServiceThatCannotStartFailsTheConversionWithTheServerErrorAlert)
{
    struct Case {
        const char* name;
        const char* program; // nullptr: the real one
        bool withoutVoices;
    };
    // A missing program fails before anything runs. The real program with an empty data folder
    // starts but cannot synthesise.
    const Case cases[] = {
        { "the program is missing", "/nonexistent/tellora-speech", false },
        { "the synthesiser finds no voices", nullptr, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServiceFixture f;
        std::vector<std::string> log;
        // Log lines are collected so the test can check the start failure was logged.
        platform::setLogSink([&](std::string_view line) { log.emplace_back(line); });
        if (c.program)
            platform::Settings::set("speech.local_program", c.program);
        // The synthesiser looks for its data below this folder first.
        const std::string voicesRoot = platform::Folders::temporary() + "/no-voices";
        if (c.withoutVoices) {
            (void)platform::FileManager::createDirectory(voicesRoot + "/espeak-ng-data", platform::Intermediates::Create);
            ::setenv("ESPEAK_DATA_PATH", voicesRoot.c_str(), 1);
        }
        auto tts = TTSSession::create();
        auto listener = std::make_shared<Listener>();
        tts->startConvertingText_format_delegate("Hello", 0, listener);
        // The outcome is stored before the environment and log sink are restored. ASSERT_TRUE
        // returns from the test, so this cleanup must run before it.
        const bool reported = runUntil([&] { return !listener->reports.empty(); }, 30);
        ::unsetenv("ESPEAK_DATA_PATH");
        platform::setLogSink({});
        ASSERT_TRUE(reported);
        // Status 1, with text naming the failed id step. The checks below also expect a "Server
        // error" alert, the logged reason and a service left stopped.
        EXPECT_EQ(listener->reports[0].status, 1);
        EXPECT_TRUE(listener->reports[0].text.starts_with("Unable to get a connection id: The local speech service could not start"))
            << listener->reports[0].text;
        auto alerts = platform::AlertView::visibleAlerts();
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back()->title(), "Server error");
        dismissAlerts();
        bool logged = false;
        for (const auto& line : log)
            logged |= line.starts_with("The local speech service could not start");
        EXPECT_TRUE(logged);
        EXPECT_FALSE(LocalSpeechService::shared().isRunning());
    }
}

TEST(LocalSpeechService, CancelWhileItStartsReportsCancelAndAnOtherHostStartsNothing)
{
    LocalServiceFixture f;
    auto tts = TTSSession::create();
    auto listener = std::make_shared<Listener>();
    tts->startConvertingText_format_delegate("Hello", 0, listener);
    // Cancelling right after the start reports -1 with "_cancel" before cancelTTS returns.
    tts->cancelTTS();
    ASSERT_EQ(listener->reports, (std::vector<Report> { { -1, "_cancel" } }));
    // The service still comes up; the cancelled conversion hears nothing more.
    ASSERT_FALSE(f.start().empty());
    // Waits 0.2 seconds so that a late report to the cancelled conversion would show up in the
    // count.
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(listener->reports.size(), 1u);

    LocalSpeechService::shared().stop();
    // PlatformPeer sets a non-local host, so the conversion below goes there. The service stopped
    // above must stay stopped.
    PlatformPeer peer; // a platform elsewhere
    auto other = TTSSession::create();
    auto otherListener = std::make_shared<Listener>();
    other->startConvertingText_format_delegate("Hello", 0, otherListener);
    ASSERT_TRUE(runUntil([&] { return !otherListener->reports.empty(); }));
    EXPECT_EQ(otherListener->reports[0].status, 0);
    EXPECT_FALSE(LocalSpeechService::shared().isRunning()) << "a host set by the user starts nothing";
}

namespace {

// The service's process among this process's children.
pid_t serviceProcess()
{
    // Only all-digit entries under /proc are processes. Others are skipped, as are stat files that
    // cannot be read.
    for (const auto& name : platform::FileManager::contentsOfDirectory("/proc").valueOr({})) {
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        auto stat = platform::FileManager::readText("/proc/" + name + "/stat");
        if (!stat.ok())
            continue;
        const std::string& text = stat.value();
        // The last ')' ends the process name, so a name that itself holds ')' does not misplace
        // the fields that follow.
        auto close = text.rfind(')');
        if (text.find("(tellora-speech)") == std::string::npos || close == std::string::npos)
            continue;
        // After ") " come the state and the parent's id.
        if (std::atoi(text.c_str() + close + 4) == ::getpid())
            return std::atoi(name.c_str());
    }
    // -1 when no child of this process runs the service program.
    return -1;
}

}

TEST(LocalSpeechService, AServiceThatEndedIsStartedAgainWithAFreshSession)
{
    LocalServiceFixture f;
    auto tts = TTSSession::create();
    auto listener = std::make_shared<Listener>();
    tts->startConvertingText_format_delegate("Hello", 0, listener);
    ASSERT_TRUE(runUntil([&] { return listener->reports.size() == 1; }, 30));
    ASSERT_EQ(listener->reports[0].status, 0);
    const std::string firstId = SessionBase::connectionId();
    // generation counts starts of the service; after one restart it must be exactly one higher.
    const unsigned firstStart = LocalSpeechService::shared().generation();

    const pid_t service = serviceProcess();
    ASSERT_GT(service, 0);
    ::kill(service, SIGKILL);
    // Reaped by the next use, which starts the program again and asks for a new id: the
    // old one means nothing to the new service.
    ASSERT_TRUE(runUntil([&] { return ::kill(service, 0) != 0 || !LocalSpeechService::shared().isRunning(); }));
    tts->startConvertingText_format_delegate("Hello again", 0, listener);
    ASSERT_TRUE(runUntil([&] { return listener->reports.size() == 2; }, 30));
    EXPECT_EQ(listener->reports[1].status, 0) << listener->reports[1].text;
    // A new connection id shows that the session asked the restarted service again, rather than
    // reusing the old id.
    EXPECT_NE(SessionBase::connectionId(), firstId);
    EXPECT_EQ(LocalSpeechService::shared().generation(), firstStart + 1);
}
