// Shows the player window playing the first recording of a folder, for screenshots of the
// window under Xvfb. Usage: player_screenshot_demo FOLDER [hour minute]
// The folder is offered as the only station; the calendar goes to the recording's date.
#include "RecordingLookup.h"
#include "TfrmToca.h"
#include "audio/Output.h"
#include "widgets/LedSpinEdit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: player_screenshot_demo FOLDER [hour minute]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QStringList recordings = player::listFiles(folder, QStringLiteral("*a*.mp3"));
    if (recordings.isEmpty()) {
        std::fprintf(stderr, "no recordings in %s\n", argv[1]);
        return 1;
    }
    QTemporaryDir home;
    QFile ini(home.filePath(QStringLiteral("Audivane.ini")));
    if (!ini.open(QIODevice::WriteOnly)) {
        return 1;
    }
    ini.write("[URL]\r\nnoStreaming=1\r\nsLocal0=" + folder.toUtf8() + "\r\n");
    ini.close();
    auto output = audio::Output::open(false, {});
    player::TfrmToca window(*output, home.filePath(QStringLiteral("AudivanePlayer")));
    window.show();
    const QString first = recordings.first();
    const QDate day = QDate::fromString(first.left(6), QStringLiteral("ddMMyy")).addYears(100);
    window.findChild<QCalendarWidget*>(QStringLiteral("Calendario"))->setSelectedDate(day);
    const auto times = player::parseRecordingName(first);
    const int at =
        argc > 3 ? (std::atoi(argv[2]) * 60 + std::atoi(argv[3])) : (times ? times->startMs / 60000 + 3 : 0);
    window.findChild<widgets::LedSpinEdit*>(QStringLiteral("LedHora"))->setValue(at / 60);
    window.findChild<widgets::LedSpinEdit*>(QStringLiteral("LedMinuto"))->setValue(at % 60);
    QTimer::singleShot(300, &window, [&window] { window.BPlayClick(); });
    return QApplication::exec();
}
