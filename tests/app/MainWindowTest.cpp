// The real window on the offscreen platform, driven by name as a person would drive it,
// against whois servers on loopback addresses.
#include "MainWindow.h"
#include "EmbeddedFiles.h"
#include "QtEventLoop.h"
#include "ResultBox.h"
#include "SkinInstaller.h"

#include "lookup/LookupState.h"
#include "net/SystemResolver.h"
#include "support/FullBacklogListener.h"
#include "support/LoopbackWhoisServer.h"
#include "support/MapResolver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <thread>

#include <memory>

using namespace std::chrono_literals;
using whois::test::Answer;
using whois::test::ConnectionScript;
using whois::test::LoopbackWhoisServer;

namespace whois::app {

// Each slot builds its own window on the offscreen platform; init and cleanup around every slot
// keep the lookup state, the name map and the window from carrying over between tests.
class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void controlsSitWhereTheyBelong_data();
    void controlsSitWhereTheyBelong();
    void windowCannotBeResized();
    void queryShowsServerAndRegistrarsAnswer();
    void copyButtonsFillTheClipboard();
    void everyLetterIsShownAndCopied();
    void contentChangedOncePerWriteAndPerEdit();
    void typingInTheResultBoxNeverStartsAQuery();
    void overlongLinesAreShownInPieces();
    void manyShortLinesCopyExactly_data();
    void manyShortLinesCopyExactly();
    void manyLinesLookAsOneParagraphEach();
    void closingTheWindowClosesTheOpenConnection();
    void busyPointerWhileALookupRuns();
    void failedLookupNamesEachServerAndWhy();
    void windowAnswersWhileANameTakesLongToResolve();
    void windowAnswersWhileAConnectionHangs();
    void skinnedSelectionShowsOnlyWithFocus();
    void pastedSiteKeepsOnlyItsLine();

  private:
    // Looks a control up by its object name among the window's children. qFatal ends the whole run
    // when the name is absent, so a renamed control stops the tests at once instead of handing a
    // null pointer to the checks. It needs `MakeWindow` to have run first.
    template <typename Control> Control* Find(const char* name) const
    {
        auto* control = window_->findChild<Control*>(QString::fromUtf8(name));
        if (control == nullptr) {
            qFatal("no control named %s", name);
        }
        return control;
    }

    // Builds the window against `resolver_`, the name map set up in init.
    void MakeWindow(std::uint16_t port);
    // Builds the window with the given resolver, for tests that need one slower or other than the
    // map.
    void MakeWindow(std::uint16_t port, Resolver& resolver);
    // The longest pause between ticks of a 10 ms timer while `during` runs `span` long.
    std::chrono::milliseconds LongestPause(std::chrono::milliseconds span);

    // Handed to every window; replaced with a fresh value in init.
    LookupState state_;
    // Maps host names to loopback addresses; entries a test adds last only until the next init.
    test::MapResolver resolver_;
    // Destroyed in cleanup, or earlier by tests that check what closing the window does.
    std::unique_ptr<MainWindow> window_;
};

// The window holds `state_` and the resolver by reference, and cleanup has already destroyed it,
// so both can be replaced here.
void MainWindowTest::init()
{
    state_ = LookupState();
    resolver_ = test::MapResolver();
    resolver_.Add("com.whois-servers.net", "127.0.0.1");
    resolver_.Add("whois.registrar.test", "127.0.0.2");
}

void MainWindowTest::cleanup()
{
    // Runs before the next init replaces the state and resolver the window refers to.
    window_.reset();
}

void MainWindowTest::MakeWindow(std::uint16_t port)
{
    MakeWindow(port, resolver_);
}

void MainWindowTest::MakeWindow(std::uint16_t port, Resolver& resolver)
{
    // Only the port differs from the default limits: every connection the window makes goes to
    // this port, whichever address the host resolves to.
    Lookup::Limits limits;
    limits.whoisPort = port;
    window_ = std::make_unique<MainWindow>(state_, resolver, limits);
    window_->show();
    // Geometry, grabs and clicks are only meaningful once the window is actually shown.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

// Each row gives an object name, its geometry in pixels and the caption it shows; an empty caption
// is expected for the editable boxes.
void MainWindowTest::controlsSitWhereTheyBelong_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    const auto row = [](const char* name, QRect geometry, const char* caption) {
        // The control's name also serves as the row's tag in the test output.
        QTest::newRow(name) << QString::fromUtf8(name) << geometry << QString::fromUtf8(caption);
    };
    row("标签1", {8, 16, 72, 24}, "whois服务器");
    row("编辑框1", {88, 16, 272, 24}, "");
    row("按钮2", {360, 16, 112, 24}, "复制whois服务器");
    row("标签2", {24, 56, 72, 16}, "查询网站");
    row("编辑框2", {88, 52, 384, 24}, "");
    row("标签3", {24, 88, 56, 16}, "查询结果");
    row("超级编辑框1", {88, 88, 384, 168}, "");
    row("按钮3", {16, 112, 64, 144}, "复制查询结果");
    row("按钮1", {488, 88, 72, 168}, "查询");
    row("按钮4", {480, 8, 80, 64}, "勿点");
}

void MainWindowTest::controlsSitWhereTheyBelong()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    // No query is made here, so no server is listening.
    MakeWindow(43);

    auto* control = window_->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->geometry(), geometry);
    QString shown;
    // A control of none of the three types leaves `shown` empty, which matches the rows with an
    // empty caption.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        shown = label->text();
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        // Newlines are removed first, so a caption wrapped across lines on the button still equals
        // its one-line form.
        shown = button->text().remove(QLatin1Char('\n'));
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
        shown = line->text();
    }
    QCOMPARE(shown, caption);
}

void MainWindowTest::windowCannotBeResized()
{
    MakeWindow(43);
    QCOMPARE(window_->windowTitle(), QStringLiteral("whois"));
    QCOMPARE(window_->size(), QSize(560, 270));
    // Equal minimum and maximum sizes fix the window's size; the resize attempt below is therefore
    // ignored.
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window_->windowFlags() & Qt::WindowMinimizeButtonHint);
    window_->resize(800, 600);
    QCOMPARE(window_->size(), QSize(560, 270));
    // The offset of the window's centre from the centre of the screen's free area.
    const QPoint offCentre =
        window_->geometry().center() - window_->screen()->availableGeometry().center();
    // Centred within the thickness of the frame the window system adds.
    const QPoint frame = window_->geometry().topLeft() - window_->pos();
    // The allowance is the frame's thickness plus two pixels; with a frame 8 pixels wide, an
    // offset of up to 10 still passes.
    QVERIFY2(offCentre.manhattanLength() <= frame.manhattanLength() + 2,
             "the window opens centred");
    // The server box is filled only by lookups, never typed into.
    QVERIFY(!Find<QLineEdit>("编辑框1")->isEnabled());
}

void MainWindowTest::queryShowsServerAndRegistrarsAnswer()
{
    // UTF-8 on the wire, Chinese shown as such in the window.
    const std::string registry = "Domain Name: EXAMPLE.COM\r\n"
                                 "\xE6\xB3\xA8\xE5\x86\x8C\xE5\x95\x86: Example\r\n" +
                                 std::string(200, '-') +
                                 "\r\nRegistrar WHOIS Server: whois.registrar.test\r\n";
    const std::string registrar = "Registrant: \xE4\xB8\xAD\xE6\x96\x87\n" + std::string(150, '=');
    LoopbackWhoisServer registryServer({Answer(registry)}, 0, 30s, "127.0.0.1");
    LoopbackWhoisServer registrarServer({Answer(registrar)}, registryServer.Port(), 30s,
                                        "127.0.0.2");
    QVERIFY(registrarServer.Listening());
    MakeWindow(registryServer.Port());

    QTest::keyClicks(Find<QLineEdit>("编辑框2"), QStringLiteral("https://www.Example.com/x"));
    QTest::mouseClick(Find<QPushButton>("按钮1"), Qt::LeftButton);

    auto* server = Find<QLineEdit>("编辑框1");
    auto* result = Find<ResultBox>("超级编辑框1");
    // The server box naming the registrar shows the referral in the registry's answer was
    // followed; the box then holds only the registrar's answer, not the registry's.
    QTRY_COMPARE_WITH_TIMEOUT(server->text(), QStringLiteral("whois.registrar.test"), 5000);
    QCOMPARE(result->toPlainText(), QString::fromUtf8(registrar.c_str()));
    QCOMPARE(registryServer.Received(0), std::string("example.com\r\n"));
    QCOMPARE(registrarServer.Received(0), std::string("example.com\r\n"));
}

void MainWindowTest::copyButtonsFillTheClipboard()
{
    LoopbackWhoisServer registryServer({Answer("Domain: example.com\r\n")}, 0, 30s, "127.0.0.1");
    MakeWindow(registryServer.Port());
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Clicking copy while the server box is empty replaces the earlier clipboard content with
    // empty text.
    clipboard->setText(QStringLiteral("earlier content"));
    QTest::mouseClick(Find<QPushButton>("按钮2"), Qt::LeftButton);
    QCOMPARE(clipboard->text(), QString());

    QTest::keyClicks(Find<QLineEdit>("编辑框2"), QStringLiteral("example.com"));
    QTest::mouseClick(Find<QPushButton>("按钮1"), Qt::LeftButton);
    auto* result = Find<ResultBox>("超级编辑框1");
    QTRY_VERIFY_WITH_TIMEOUT(!result->toPlainText().isEmpty(), 5000);

    QTest::mouseClick(Find<QPushButton>("按钮2"), Qt::LeftButton);
    // The registry's answer has no referral, so the box keeps the directory alias the lookup
    // started with.
    QCOMPARE(clipboard->text(), QStringLiteral("com.whois-servers.net"));

    // Copying takes the box's current text, including what was typed after the answer arrived.
    result->moveCursor(QTextCursor::End);
    QTest::keyClicks(result, QStringLiteral(" checked"));
    QTest::mouseClick(Find<QPushButton>("按钮3"), Qt::LeftButton);
    QVERIFY(clipboard->text().startsWith(QStringLiteral("Domain: example.com")));
    QVERIFY(clipboard->text().endsWith(QStringLiteral(" checked")));
}

// Letters that code page 936 lacks (Danish, Korean, symbols) are shown as the server sent
// them, and copied exactly as shown, edits included.
void MainWindowTest::everyLetterIsShownAndCopied()
{
    const std::string answer = "Domain: example.dk\r\nCity: K\xC3\xB8"
                               "benhavn K\r\n"
                               "Name: \xED\x95\x9C\xEA\xB5\xAD \xC3\x86r\xC3\xB8 \xE2\x82\xAC\r\n";
    LoopbackWhoisServer registryServer({Answer(answer)}, 0, 30s, "127.0.0.1");
    // .dk is mapped only for this test; init removes the entry again before the next one.
    resolver_.Add("dk.whois-servers.net", "127.0.0.1");
    MakeWindow(registryServer.Port());

    QTest::keyClicks(Find<QLineEdit>("编辑框2"), QStringLiteral("example.dk"));
    QTest::mouseClick(Find<QPushButton>("按钮1"), Qt::LeftButton);
    auto* result = Find<ResultBox>("超级编辑框1");
    // The box shows line feeds where the server sent CRLF, so that is the text expected both shown
    // and copied.
    QString shown =
        QString::fromUtf8(answer.c_str()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTRY_COMPARE_WITH_TIMEOUT(result->toPlainText(), shown, 5000);

    result->setFocus();
    result->moveCursor(QTextCursor::End);
    // A letter typed after the answer must appear in the copy too.
    QTest::keyClicks(result, QString::fromUtf8("\xC3\xA5"));
    QTest::mouseClick(Find<QPushButton>("按钮3"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), shown + QString::fromUtf8("\xC3\xA5"));
}

// ContentChanged fires once for each WriteContent, even when the text is unchanged, and once for
// each keystroke that edits the text: 2 writes, then 2 letters making 4, then a backspace making
// 5.
void MainWindowTest::contentChangedOncePerWriteAndPerEdit()
{
    MakeWindow(43);
    auto* result = Find<ResultBox>("超级编辑框1");
    QSignalSpy changes(result, &ResultBox::ContentChanged);
    QCOMPARE(changes.count(), 0);

    result->WriteContent(QStringLiteral("same"));
    result->WriteContent(QStringLiteral("same"));
    QCOMPARE(changes.count(), 2);

    result->setFocus();
    result->moveCursor(QTextCursor::End);
    QTest::keyClicks(result, QStringLiteral("ab"));
    QCOMPARE(changes.count(), 4);
    QTest::keyClick(result, Qt::Key_Backspace);
    QCOMPARE(changes.count(), 5);
    QCOMPARE(result->toPlainText(), QStringLiteral("samea"));
}

void MainWindowTest::typingInTheResultBoxNeverStartsAQuery()
{
    LoopbackWhoisServer registryServer({Answer("Registrar WHOIS Server: whois.registrar.test\r\n")},
                                       0, 30s, "127.0.0.1");
    MakeWindow(registryServer.Port());
    // The query box holds a site, but only the query button may send it.
    Find<QLineEdit>("编辑框2")->setText(QStringLiteral("example.com"));

    auto* result = Find<ResultBox>("超级编辑框1");
    result->setFocus();
    // Text shaped like a referral line, followed by Return, must neither start a connection nor
    // fill the server box.
    QTest::keyClicks(result, QStringLiteral("Whois Server: whois.registrar.test"));
    QTest::keyClick(result, Qt::Key_Return);
    // Gives any wrongly started lookup time to reach the server before the count is checked.
    QTest::qWait(200);
    QCOMPARE(registryServer.ConnectionCount(), std::size_t{0});
    QCOMPARE(Find<QLineEdit>("编辑框1")->text(), QString());
}

void MainWindowTest::overlongLinesAreShownInPieces()
{
    // One line of 100,000 characters, as a hostile server might send: laid out whole it would
    // take the window minutes.
    MakeWindow(43);
    auto* result = Find<ResultBox>("超级编辑框1");
    const QString line(100000, QLatin1Char('x'));
    const QString answer = QStringLiteral("Domain: example.com\r\n") + line + QStringLiteral("\n");
    result->WriteContent(answer);

    const QTextDocument* document = result->document();
    int longest = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // A block's length includes its paragraph separator, hence the minus one.
        longest = std::max(longest, block.length() - 1);
    }
    // The 100,000-character line is cut into paragraphs of at most 8192 characters.
    QCOMPARE(longest, 8192);
    // With line breaks removed the texts match, so the cutting adds breaks but drops and reorders
    // nothing; '\r' goes from the expectation because CRLF is shown as a single break.
    QCOMPARE(result->toPlainText().remove(QLatin1Char('\n')),
             QString(answer).remove(QLatin1Char('\n')).remove(QLatin1Char('\r')));

    const QString ordinary = QStringLiteral("Domain: example.com\nRegistrar: Example\n");
    // A later ordinary answer replaces the whole content and is shown line for line, with no cut
    // pieces left over.
    result->WriteContent(ordinary);
    QCOMPARE(result->toPlainText(), ordinary);
}

void MainWindowTest::manyShortLinesCopyExactly_data()
{
    QTest::addColumn<QString>("answer");
    // 4 << 20 is 4,194,304 characters for each row.
    const qsizetype size = qsizetype{4} << 20;
    QTest::newRow("4 MiB of empty lines") << QString(size, QLatin1Char('\n'));
    // Two characters per line, so half as many repeats fill the same size.
    QTest::newRow("4 MiB of one-letter lines") << QStringLiteral("a\n").repeated(size / 2);
    const QString answerLines = QString::fromUtf8("Domain Name: EXAMPLE.COM\r\n"
                                                  "Name Server: A.IANA-SERVERS.NET\r\n\r\n"
                                                  "注册商\r");
    // Mixes CRLF, empty lines and a lone CR: 65 characters repeated 65,536 times, about 4.26
    // million in all.
    QTest::newRow("4 MiB of answer lines") << answerLines.repeated(size / 64);
}

void MainWindowTest::manyShortLinesCopyExactly()
{
    QFETCH(QString, answer);
    MakeWindow(43);
    auto* result = Find<ResultBox>("超级编辑框1");
    QSignalSpy changes(result, &ResultBox::ContentChanged);
    result->WriteContent(answer);
    // The whole answer produces a single ContentChanged, however many lines it holds.
    QCOMPARE(changes.count(), 1);
    // A paragraph per line would take half a gigabyte and seconds to build.
    QVERIFY2(result->document()->blockCount() <= 4096, "lines share paragraphs");

    // CRLF must become LF before lone CRs do; in the other order each CRLF would turn into two
    // line breaks.
    QString expected = answer;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QClipboard* clipboard = QGuiApplication::clipboard();
    QTest::mouseClick(Find<QPushButton>("按钮3"), Qt::LeftButton);
    QVERIFY(clipboard->text() == expected);

    result->setFocus();
    result->moveCursor(QTextCursor::End);
    // Edits at both ends of the grouped text, with Return after "start", must show up in the copy
    // exactly where they were typed.
    QTest::keyClicks(result, QStringLiteral("end"));
    result->moveCursor(QTextCursor::Start);
    QTest::keyClicks(result, QStringLiteral("start"));
    QTest::keyClick(result, Qt::Key_Return);
    QTest::mouseClick(Find<QPushButton>("按钮3"), Qt::LeftButton);
    QVERIFY(clipboard->text() == QStringLiteral("start\n") + expected + QStringLiteral("end"));
}

void MainWindowTest::manyLinesLookAsOneParagraphEach()
{
    QStringList lines;
    for (int i = 0; i < 5000; ++i) {
        // Every fourth line is empty (i % 4 == 3), so empty paragraphs are covered as well.
        lines << (i % 4 == 3 ? QString() : QStringLiteral("Name Server %1: NS.EXAMPLE.COM").arg(i));
    }
    const QString answer = lines.join(QLatin1Char('\n'));
    MakeWindow(43);
    auto* result = Find<ResultBox>("超级编辑框1");
    // The pixels of the visible part of the box.
    const auto shown = [result] { return result->viewport()->grab().toImage(); };
    const QImage blank = shown();

    result->WriteContent(answer);
    // WriteContent puts several lines into each paragraph.
    QVERIFY(result->document()->blockCount() < lines.size());
    const QImage grouped = shown();
    // Proves something was drawn before the looks are compared.
    QVERIFY(grouped != blank);
    // setPlainText gives one paragraph for each of the 5,000 lines; the pixels must match the
    // grouped version exactly.
    result->setPlainText(answer);
    QCOMPARE(result->document()->blockCount(), lines.size());
    QCOMPARE(shown(), grouped);
}

void MainWindowTest::busyPointerWhileALookupRuns()
{
    ConnectionScript held = Answer("Domain: example.com\r\n");
    // The server holds its reply until Release, keeping the lookup running for as long as the test
    // needs.
    held.segments[0].awaitRelease = true;
    LoopbackWhoisServer registryServer({held}, 0, 30s, "127.0.0.1");
    MakeWindow(registryServer.Port());
    auto* button = Find<QPushButton>("按钮1");
    Find<QLineEdit>("编辑框2")->setText(QStringLiteral("example.com"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The busy pointer appears as soon as the click is handled, before any connection has been
    // made.
    QCOMPARE(window_->cursor().shape(), Qt::BusyCursor);
    QTRY_VERIFY_WITH_TIMEOUT(registryServer.Connection(0).requestLineSeen, 5000);
    QCOMPARE(window_->cursor().shape(), Qt::BusyCursor);
    registryServer.Release();
    // The pointer returns to the arrow only once the released answer has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(window_->cursor().shape(), Qt::ArrowCursor, 5000);
    QCOMPARE(Find<ResultBox>("超级编辑框1")->toPlainText(),
             QStringLiteral("Domain: example.com\n"));

    QCOMPARE(window_->cursor().shape(), Qt::ArrowCursor);
    // ShowBusy also applies to child controls such as the button; two calls with true and one with
    // false restore the arrow, so the calls do not nest.
    window_->ShowBusy(true);
    QCOMPARE(window_->cursor().shape(), Qt::BusyCursor);
    QCOMPARE(button->cursor().shape(), Qt::BusyCursor);
    window_->ShowBusy(true);
    window_->ShowBusy(false);
    QCOMPARE(window_->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
}

void MainWindowTest::failedLookupNamesEachServerAndWhy()
{
    LoopbackWhoisServer registryServer({Answer("Domain: example.com\r\n")}, 0, 30s, "127.0.0.1");
    MakeWindow(registryServer.Port());
    auto* query = Find<QLineEdit>("编辑框2");
    auto* result = Find<ResultBox>("超级编辑框1");
    query->setText(QStringLiteral("example.com"));
    QTest::mouseClick(Find<QPushButton>("按钮1"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(result->toPlainText(), QStringLiteral("Domain: example.com\n"), 5000);

    // Neither the directory's server for .org nor IANA's resolves: the earlier answer goes.
    query->setText(QStringLiteral("example.org"));
    // .org is not in the name map, so both servers tried fail to resolve; the box lists each
    // server with its reason and replaces the earlier answer.
    QTest::mouseClick(Find<QPushButton>("按钮1"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(result->toPlainText(),
                              QString::fromUtf8("org.whois-servers.net: 找不到该服务器名称\n"
                                                "whois.iana.org: 找不到该服务器名称\n"),
                              5000);
    // The server box names the last server tried.
    QCOMPARE(Find<QLineEdit>("编辑框1")->text(), QStringLiteral("whois.iana.org"));
    QCOMPARE(window_->cursor().shape(), Qt::ArrowCursor);
}

// A 10 ms timer ticks through the event loop for `span`; a blocked loop shows up as a long gap
// between ticks.
std::chrono::milliseconds MainWindowTest::LongestPause(std::chrono::milliseconds span)
{
    using Clock = std::chrono::steady_clock;
    QTimer ticker;
    auto last = Clock::now();
    Clock::duration longest{};
    // The lambda captures locals by reference; the timer is stopped, and destroyed on return,
    // before those locals go.
    connect(&ticker, &QTimer::timeout, this, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start(10);
    QTest::qWait(static_cast<int>(span.count()));
    ticker.stop();
    // Counts the gap after the last tick too, so a block near the end of the span still shows.
    longest = std::max(longest, Clock::now() - last);
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

void MainWindowTest::windowAnswersWhileANameTakesLongToResolve()
{
    // The system's lookup of the registry's name takes 5 s, as with a name server that is slow
    // to answer.
    QtEventLoop resolverLoop;
    // The lookup function sleeps for 5 s and then reports a resolver failure, so the resolution is
    // still under way throughout the checks.
    SystemResolver slow(resolverLoop, [](const std::string&) {
        std::this_thread::sleep_for(5s);
        return ResolveResult{{}, ConnectFailure::ResolverFailed};
    });
    // The window goes before the resolver it uses, also when a check below fails.
    const auto closeWindow = qScopeGuard([this] { window_.reset(); });
    // The scope guard above is declared after `slow`, so it runs first and the window goes before
    // the resolver.
    MakeWindow(43, slow);
    Find<QLineEdit>("编辑框2")->setText(QStringLiteral("example.com"));
    QTest::mouseClick(Find<QPushButton>("按钮1"), Qt::LeftButton);
    QCOMPARE(window_->cursor().shape(), Qt::BusyCursor);

    // Gaps under 100 ms across a full second mean the 5 s resolution does not hold up the event
    // loop.
    QVERIFY(LongestPause(1000ms) < 100ms);
    // A new click and a close are taken at once, too.
    QTest::mouseClick(Find<QPushButton>("按钮1"), Qt::LeftButton);
    QVERIFY(LongestPause(300ms) < 100ms);
    const auto closing = std::chrono::steady_clock::now();
    window_.reset();
    // Closing must not wait out the sleeping resolution.
    QVERIFY(std::chrono::steady_clock::now() - closing < 100ms);
}

void MainWindowTest::windowAnswersWhileAConnectionHangs()
{
    test::FullBacklogListener hanging;
    // Without a full queue a connection would be accepted and would not hang, so the test cannot
    // make its point.
    if (!hanging.Full()) {
        QSKIP("the kernel did not let the listener's queue fill");
    }
    MakeWindow(hanging.Port());
    Find<QLineEdit>("编辑框2")->setText(QStringLiteral("example.com"));
    QTest::mouseClick(Find<QPushButton>("按钮1"), Qt::LeftButton);

    // The event loop keeps running while the connection attempt neither succeeds nor fails.
    QVERIFY(LongestPause(1000ms) < 100ms);
    const auto closing = std::chrono::steady_clock::now();
    window_.reset();
    QVERIFY(std::chrono::steady_clock::now() - closing < 100ms);
}

void MainWindowTest::closingTheWindowClosesTheOpenConnection()
{
    ConnectionScript held = Answer("Domain: example.com\r\n");
    held.segments[0].awaitRelease = true;
    LoopbackWhoisServer registryServer({held}, 0, 30s, "127.0.0.1");
    MakeWindow(registryServer.Port());
    Find<QLineEdit>("编辑框2")->setText(QStringLiteral("example.com"));
    QTest::mouseClick(Find<QPushButton>("按钮1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(registryServer.Connection(0).requestLineSeen, 5000);

    // The window is destroyed while the server is still holding its reply.
    window_.reset();
    registryServer.Release();
    // The server sees the client's side closed, so destroying the window closed the socket rather
    // than leaving it open.
    QTRY_VERIFY_WITH_TIMEOUT(registryServer.Connection(0).clientClosed, 5000);
    QTest::qWait(100); // nothing may run for the destroyed window's connection
}

// The skin's accent colour, which it gives selections (and the focused box's border).
QColor SkinAccent()
{
    // The skin text built into the program.
    const QString skin = QString::fromUtf8(embedded::kSkinFile.data(),
                                           static_cast<qsizetype>(embedded::kSkinFile.size()));
    // The line "accent = #rrggbb" in lower-case hex; without a match the capture is empty and the
    // colour is invalid.
    const QRegularExpression accent(QStringLiteral("^accent = (#[0-9a-f]{6})$"),
                                    QRegularExpression::MultilineOption);
    return QColor(accent.match(skin).captured(1));
}

// Pixels of `colour` inside the widget's frame.
int PixelsOfColour(QWidget* widget, QColor colour)
{
    // Three pixels are trimmed from each side so that the focused box's border, which also takes
    // the accent colour, is not counted.
    const QImage image = widget->grab(widget->rect().adjusted(3, 3, -3, -3)).toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Only exact matches count; pixels blended from the colour do not.
            count += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

void MainWindowTest::skinnedSelectionShowsOnlyWithFocus()
{
    QTemporaryDir skinDirectory;
    SkinEngine skin;
    // Writes the skin files into a temporary directory and loads the engine; any load failure ends
    // the test.
    QCOMPARE(InstallSkin(skinDirectory.path(), skin).failure, SkinLoadFailure::None);
    MakeWindow(43);
    // The window must be active for focus changes to take effect.
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));

    auto* result = Find<ResultBox>("超级编辑框1");
    result->WriteContent(QStringLiteral("Domain Name: EXAMPLE.COM\nRegistrar: Example"));
    result->setFocus();
    result->selectAll();
    // Focus may arrive after the call, hence the wait.
    QTRY_VERIFY(result->hasFocus());
    const QColor highlight = SkinAccent();
    const int focused = PixelsOfColour(result, highlight);

    Find<QLineEdit>("编辑框2")->setFocus();
    QTRY_VERIFY(!result->hasFocus());
    const int unfocused = PixelsOfColour(result, highlight);

    // The window and the skin's application-wide style sheet are removed before the checks, so a
    // failed check does not leave the skin applied to later tests.
    window_.reset();
    qApp->setStyleSheet(QString());
    // More than 100 accent pixels count as a visible selection.
    QVERIFY2(focused > 100, "the selection shows while the box has the focus");
    QCOMPARE(unfocused, 0);
}

void MainWindowTest::pastedSiteKeepsOnlyItsLine()
{
    LoopbackWhoisServer registryServer({Answer("Domain: example.com\r\n")}, 0, 30s, "127.0.0.1");
    MakeWindow(registryServer.Port());
    auto* queryBox = Find<QLineEdit>("编辑框2");
    // The site is on the second line, after an empty first one, with another line after it.
    QGuiApplication::clipboard()->setText(QStringLiteral("\r\nwww.example.com\r\nsecond line\n"));
    queryBox->setFocus();
    QTest::keySequence(queryBox, QKeySequence::Paste);
    // The paste keeps only the site's line, without its line breaks.
    QCOMPARE(queryBox->text(), QStringLiteral("www.example.com"));

    QTest::mouseClick(Find<QPushButton>("按钮1"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Find<QLineEdit>("编辑框1")->text(),
                              QStringLiteral("com.whois-servers.net"), 5000);
    QCOMPARE(registryServer.Received(0), std::string("example.com\r\n"));
}

} // namespace whois::app

// Runs every private slot in turn, with init and cleanup around each.
QTEST_MAIN(whois::app::MainWindowTest)
#include "MainWindowTest.moc"
