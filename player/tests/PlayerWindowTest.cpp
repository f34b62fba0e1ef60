/*
 * Drives the player window end to end, with FastOutput standing in for a sound device.
 * initTestCase builds a recordings folder holding two back-to-back generated tone MP3s, a later
 * file that is not audio, and an ini naming three stations. init gives each test a new window,
 * collects its messages and captures the pause button's two pixmaps. Tests find controls by object
 * name, pick station, day and time through choose, press play in one of several ways, and then
 * check the audio state, LEDs, counter, slider and button looks. The last test starts the real
 * program binary.
 */
#include "TfrmToca.h"
#include "Tones.h"
#include "audio/Output.h"
#include "widgets/ImageButton.h"
#include "widgets/LedLabel.h"
#include "widgets/LedNumber.h"
#include "widgets/LedSpinEdit.h"
#include "widgets/MetalButton.h"
#include "widgets/OscilloscopeView.h"
#include "widgets/SpectrumView.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace player;

namespace {

// An output that drains its sources about fifty times faster than real time, so that minutes
// of recordings play in seconds.
class FastOutput final : public audio::Output {
public:
    // The thread is started in the initializer list, but thread_ is declared last, so the mutex,
    // source list and flags it uses already exist when run begins.
    FastOutput() : thread_([this] { run(); }) {}
    // Once stop_ is set, the loop ends after at most one more period, so join does not wait long.
    ~FastOutput() override {
        stop_ = true;
        thread_.join();
    }
    int sampleRate() const override { return 44100; }
    bool silent() const override { return true; }
    std::uint64_t framesPlayed() const override { return played_; }
    // add and remove take the same mutex that run holds while reading. After remove returns, that
    // source is never read again.
    void add(std::shared_ptr<audio::OutputSource> s) override {
        std::lock_guard lock(mutex_);
        sources_.push_back(std::move(s));
    }
    void remove(const audio::OutputSource* s) override {
        std::lock_guard lock(mutex_);
        std::erase_if(sources_, [s](const auto& p) { return p.get() == s; });
    }

private:
    // Each pass reads 2048 frames from every source into a scratch buffer of two floats per frame
    // and throws the samples away. 2048 frames at 44100 Hz are about 46 ms of sound, and the pass
    // then sleeps 0.9 ms, so playback runs roughly fifty times faster than real time. The frame
    // count grows even when no source is present.
    void run() {
        std::vector<float> period(2048 * 2);
        while (!stop_) {
            {
                std::lock_guard lock(mutex_);
                for (const auto& s : sources_) {
                    s->read(period.data(), 2048);
                }
            }
            played_ += 2048;
            std::this_thread::sleep_for(std::chrono::microseconds(900));
        }
    }
    std::mutex mutex_;
    std::vector<std::shared_ptr<audio::OutputSource>> sources_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> played_{0};
    std::thread thread_;
};

// Matches the 110112 date stamp of every recording created in initTestCase.
const QDate kDay(2012, 1, 11);

} // namespace

class PlayerWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The station folder under dir that holds the test recordings. It is also written as sLocal0
    // in the ini.
    QString recordings;
    FastOutput output;
    std::unique_ptr<TfrmToca> window;
    // Filled by the window's message handler instead of a dialog, so tests can compare the exact
    // texts.
    QStringList messages;
    // Captured in init from the button's normal and pressed images. Comparing cacheKey against
    // these tells which of the two pixmaps the button currently shows.
    QPixmap playLook;
    QPixmap pauseLook;

    // qFatal aborts the whole run on a misspelled or missing name, instead of letting a test
    // dereference null.
    template <typename T> T* child(const char* name) {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        if (w == nullptr) {
            qFatal("no control named %s", name);
        }
        return w;
    }
    // Only sets the controls and does not start playback. The date is always kDay.
    void choose(int folderIndex, int hour, int minute) {
        child<QComboBox>("ComboDiretorio")->setCurrentIndex(folderIndex);
        child<QCalendarWidget>("Calendario")->setSelectedDate(kDay);
        child<widgets::LedSpinEdit>("LedHora")->setValue(hour);
        child<widgets::LedSpinEdit>("LedMinuto")->setValue(minute);
    }
    widgets::ImageButton* pauseButton() { return child<widgets::ImageButton>("BPausePequeno"); }
    // Reads the dynamic "Tag" property, the same state that Tocar::tag documents as 1 for the
    // pause look.
    int tag() { return pauseButton()->property("Tag").toInt(); }
    bool showsPauseLook() { return pauseButton()->normalImage().cacheKey() == pauseLook.cacheKey(); }
    bool showsPlayLook() { return pauseButton()->normalImage().cacheKey() == playLook.cacheKey(); }

private slots:
    // Names carry start and end stamps, so the first file runs from 08:00 to 08:02 and the second
    // from 08:02 to 08:04. The 10:00 to 10:10 file holds plain text. The ini has no sLocal1 and
    // gives sLocal2 a folder that does not exist, so the window shows three stations: one real,
    // one with an empty folder and one that is missing.
    void initTestCase() {
        recordings = dir.filePath(QStringLiteral("rec"));
        QVERIFY(QDir().mkpath(recordings));
        // Two recordings of two minutes each that follow one another, a later one after a gap,
        // and a file that only pretends to be sound.
        QVERIFY(testsupport::makeToneMp3((recordings + "/1101120800a1101120802.mp3").toStdString(), 120.0));
        QVERIFY(testsupport::makeToneMp3((recordings + "/1101120802a1101120804.mp3").toStdString(), 120.0,
                                         22050, 64, 660.0));
        QFile junk(recordings + "/1101121000a1101121010.mp3");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not sound");
        junk.close();
        QFile ini(dir.filePath(QStringLiteral("Audivane.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(("[System]\r\niIdioma=1\r\n[URL]\r\nnoStreaming=3\r\nsLocal0=" + recordings.toUtf8() +
                   "\r\nsLocal2=/no/such/folder\r\n"));
        ini.close();
    }

    // The program path lies in dir, so the window reads the ini written above. The looks are
    // captured before anything plays, while the button shows its play look as its normal image.
    void init() {
        window = std::make_unique<TfrmToca>(output, dir.filePath(QStringLiteral("AudivanePlayer")));
        window->setMessageHandler([this](const QString& m) { messages << m; });
        messages.clear();
        playLook = pauseButton()->normalImage();
        pauseLook = pauseButton()->pressedImage();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Destroys the window after each test, so no playback or timer carries over into the next one.
    void cleanup() { window.reset(); }

    // Oscope is exempt from the visibility check because it stays hidden until the spectrum is
    // double-clicked. The calendar starts on today's date, and IdiomaConfig 1 comes from the ini's
    // iIdioma.
    void windowHasEveryControlByName() {
        QCOMPARE(window->size(), QSize(527, 516));
        QCOMPARE(window->windowTitle(), QStringLiteral("Audivane (Player)"));
        for (const char* name : {"BMinimizar", "BSair", "Calendario", "ComboDiretorio", "LedHora",
                                 "LedMinuto", "BPlay", "BStop", "TBProgress", "BPausePequeno", "Contador",
                                 "LedRate", "LedBit", "LBit", "MMLevel4", "MMLevel3", "Spectrum", "Oscope"}) {
            QVERIFY2(child<QWidget>(name)->isVisibleTo(window.get()) || QByteArray(name) == "Oscope", name);
        }
        for (const char* name : {"FileListBox1", "DirectoryListBox1", "CBIdiomas",
                                 "lblLocalArquivosAudioInexistente", "lblArquivoAudioNaoEncontrado"}) {
            QVERIFY2(!child<QWidget>(name)->isVisibleTo(window.get()), name);
        }
        QCOMPARE(child<widgets::LedLabel>("Contador")->text(), QStringLiteral("00:00:00"));
        QCOMPARE(child<QCalendarWidget>("Calendario")->selectedDate(), QDate::currentDate());
        // Three stations, the second without a folder key.
        auto* combo = child<QComboBox>("ComboDiretorio");
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), recordings);
        QCOMPARE(combo->itemText(1), QString());
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(window->IdiomaConfig, 1);
    }

    // Both spinners wrap in both directions: the hour between 0 and 23, the minute between 0 and
    // 59.
    void spinnersGoRoundTheClock() {
        auto* hour = child<widgets::LedSpinEdit>("LedHora");
        auto* minute = child<widgets::LedSpinEdit>("LedMinuto");
        hour->setValue(0);
        hour->stepBy(-1);
        QCOMPARE(hour->value(), 23);
        hour->stepBy(1);
        QCOMPARE(hour->value(), 0);
        minute->setValue(59);
        minute->stepBy(1);
        QCOMPARE(minute->value(), 0);
        minute->stepBy(-1);
        QCOMPARE(minute->value(), 59);
    }

    // The empty folder of station 1 and the missing folder of station 2 both report the missing
    // label's text, which this test has overridden. 09:00 in the real folder has no covering file
    // and reports the not-found label's text followed by "...". At 10:05 the text-only file is
    // found but fails to start, and no message is shown.
    void messagesComeFromTheHiddenLabels() {
        auto* missing = child<QLabel>("lblLocalArquivosAudioInexistente");
        auto* notFound = child<QLabel>("lblArquivoAudioNaoEncontrado");
        missing->setText(QStringLiteral("Folder missing!")); // as a language file would
        choose(1, 8, 0);
        window->BPlayClick();
        choose(2, 8, 0);
        window->BPlayClick();
        choose(0, 9, 0);
        window->BPlayClick();
        QCOMPARE(messages, (QStringList{"Folder missing!", "Folder missing!", notFound->text() + "..."}));
        QCOMPARE(notFound->text(), QStringLiteral("Arquivo de áudio não encontrado"));
        // A file that is no sound plays nothing and says nothing.
        messages.clear();
        choose(0, 10, 5);
        window->BPlayClick();
        QVERIFY(messages.isEmpty());
        QVERIFY(!window->audioMusicas().started());
    }

    // F10 starts playback like the play button. Minute 08:01 starts 60 s into the 08:00 file, and
    // the 1.5 s tolerance allows for FastOutput advancing before the check runs. FileListBox1
    // holds all three files of the day, including the text-only one.
    void playsFromTheMinuteContinuesAndStopsAfterTheLastFile() {
        choose(0, 8, 1);
        QTest::keyClick(window.get(), Qt::Key_F10);
        const auto& audio = window->audioMusicas();
        QVERIFY(audio.started());
        QVERIFY(!audio.paused());
        QVERIFY2(audio.positionMs() >= 60000 && audio.positionMs() < 61500,
                 qPrintable(QString::number(audio.positionMs())));
        QCOMPARE(window->lookup().ArquivoAtual, QStringLiteral("1101120800a1101120802.mp3"));
        QCOMPARE(child<widgets::LedNumber>("LedRate")->value(), 22);
        QCOMPARE(child<widgets::LedNumber>("LedBit")->value(), 64);
        QVERIFY(child<widgets::LedNumber>("LedBit")->isEnabled());
        QVERIFY(child<widgets::MetalButton>("BPlay")->afundado());
        QCOMPARE(tag(), 1);
        QVERIFY(showsPauseLook());
        QCOMPARE(child<QListWidget>("FileListBox1")->count(), 3);
        // The counter shows wall-clock time, starting from the file's 08:00 stamp plus the
        // position.
        QTRY_VERIFY(child<widgets::LedLabel>("Contador")->text().startsWith(QStringLiteral("08:01:")));

        // The next file of the day follows at its beginning, with the clock running on.
        QTRY_COMPARE_WITH_TIMEOUT(window->lookup().ArquivoAtual, QStringLiteral("1101120802a1101120804.mp3"),
                                  20000);
        QVERIFY(audio.started());
        QTRY_VERIFY(child<widgets::LedLabel>("Contador")->text().startsWith(QStringLiteral("08:02:")));
        QVERIFY(showsPauseLook());
        QCOMPARE(tag(), 1);

        // After the last one (the 10:00 file that follows is no sound): stopped, counter reset,
        // transport at rest.
        QTRY_VERIFY_WITH_TIMEOUT(!audio.started(), 20000);
        QCOMPARE(child<widgets::LedLabel>("Contador")->text(), QStringLiteral("00:00:00"));
        QVERIFY(!window->tocando());
        QVERIFY(!child<widgets::MetalButton>("BPlay")->afundado());
        QCOMPARE(child<QSlider>("TBProgress")->value(), 0);
        QVERIFY(showsPlayLook());
        QVERIFY(messages.isEmpty());
    }

    // setSliderDown(true) stands in for a drag, during which the value only updates the percentage
    // tooltip. The seek happens on release: 50 lands at half the duration, within the same 1.5 s
    // tolerance.
    void sliderSeeksWhenReleased() {
        choose(0, 8, 0);
        window->BPlayClick();
        auto* slider = child<QSlider>("TBProgress");
        slider->setSliderDown(true);
        slider->setValue(50);
        QCOMPARE(slider->toolTip(), QStringLiteral("50%"));
        QTest::qWait(120); // the display timer leaves the thumb alone during the drag
        QCOMPARE(slider->value(), 50);
        slider->setSliderDown(false);
        const auto at = window->audioMusicas().positionMs();
        const auto half = window->audioMusicas().durationMs() / 2;
        QVERIFY2(at >= half && at < half + 1500, qPrintable(QString::number(at)));
        QTRY_VERIFY(slider->value() >= 50);
    }

    // The pause button has three roles. When idle it runs play, it toggles pause and resume, and
    // stop returns it to its play look with Tag 0. The position held across a 100 ms wait shows
    // that pausing stops the source being consumed.
    void pauseButtonLooksFollowPlayPauseResumeStop() {
        QVERIFY(showsPlayLook());
        // Pressed while idle, the pause button runs the play command.
        choose(0, 8, 0);
        pauseButton()->click();
        const auto& audio = window->audioMusicas();
        QVERIFY(audio.started());
        QVERIFY(showsPauseLook());
        QCOMPARE(tag(), 1);
        pauseButton()->click();
        QVERIFY(audio.paused());
        QVERIFY(showsPlayLook());
        QCOMPARE(tag(), 0);
        const auto heldAt = audio.positionMs();
        QTest::qWait(100);
        QCOMPARE(audio.positionMs(), heldAt);
        pauseButton()->click();
        QVERIFY(!audio.paused());
        QVERIFY(showsPauseLook());
        QCOMPARE(tag(), 1);
        // Pause, then stop: the button stays in its play look.
        pauseButton()->click();
        child<widgets::MetalButton>("BStop")->click();
        QVERIFY(!audio.started());
        QVERIFY(showsPlayLook());
        QCOMPARE(tag(), 0);
        QCOMPARE(child<widgets::LedLabel>("Contador")->text(), QStringLiteral("00:00:00"));
        // Play, then stop: the look goes back to play as well.
        window->BPlayClick();
        QVERIFY(showsPauseLook());
        child<widgets::MetalButton>("BStop")->click();
        QVERIFY(showsPlayLook());
    }

    // A settings file with an absurd station count and a folder where an HLS playlist is
    // planted under a recording's name (listing a real recording): no crash, nothing played.
    void hostileSettingsAndPlantedPlaylistPlayNothing() {
        // The test builds its own settings folder and replaces the window that init created.
        // cleanup later destroys this replacement.
        QTemporaryDir other;
        const QString folder = other.filePath(QStringLiteral("rec"));
        QVERIFY(QDir().mkpath(folder));
        QFile planted(folder + QStringLiteral("/1101121100a1101121110.mp3"));
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write("#EXTM3U\n#EXT-X-TARGETDURATION:120\n#EXTINF:120,\n" +
                      (recordings + QStringLiteral("/1101120800a1101120802.mp3")).toUtf8() +
                      "\n#EXT-X-ENDLIST\n");
        planted.close();
        QFile ini(other.filePath(QStringLiteral("Audivane.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[URL]\r\nnoStreaming=2147483647\r\nsLocal0=" + folder.toUtf8() + "\r\n");
        ini.close();

        window = std::make_unique<TfrmToca>(output, other.filePath(QStringLiteral("AudivanePlayer")));
        window->setMessageHandler([this](const QString& m) { messages << m; });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The station count of INT_MAX is capped, so the combo gets exactly 10000 entries.
        QCOMPARE(child<QComboBox>("ComboDiretorio")->count(), 10000);
        choose(0, 11, 5);
        window->BPlayClick();
        QVERIFY(messages.isEmpty());
        // The planted name covers 11:05 and is chosen as the current file, yet nothing loads. The
        // playlist inside it does not lead to the real recording it lists.
        QCOMPARE(window->lookup().ArquivoAtual, QStringLiteral("1101121100a1101121110.mp3"));
        QVERIFY(!window->audioMusicas().loaded());
        QVERIFY(!window->audioMusicas().started());
        QVERIFY(!window->tocando());
    }

    // Each double-click hides the view that was clicked and shows the other one.
    void doubleClickSwapsSpectrumAndScope() {
        auto* spectrum = child<widgets::SpectrumView>("Spectrum");
        auto* scope = child<widgets::OscilloscopeView>("Oscope");
        QTest::mouseDClick(spectrum, Qt::LeftButton);
        QVERIFY(!spectrum->isVisible());
        QVERIFY(scope->isVisible());
        QTest::mouseDClick(scope, Qt::LeftButton);
        QVERIFY(spectrum->isVisible());
        QVERIFY(!scope->isVisible());
    }

    // The offscreen platform lets the binary run without a display, and JACK_NO_START_SERVER stops
    // the JACK client library from launching a server. The test passes if the process is still
    // running after 1.5 s, and its stderr is printed if it exits early.
    void programStartsAndStaysUp() {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
        program.setProcessEnvironment(env);
        program.start(qEnvironmentVariable("AUDIVANE_BIN_DIR") + QStringLiteral("/AudivanePlayer"), {});
        QVERIFY(program.waitForStarted(5000));
        QVERIFY2(!program.waitForFinished(1500), program.readAllStandardError().constData());
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished(5000);
    }
};

// The test class is declared in this source with Q_OBJECT, so the moc output for this file has to
// be included here.
QTEST_MAIN(PlayerWindowTest)
#include "PlayerWindowTest.moc"
