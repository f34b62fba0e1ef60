#include "TfrmToca.h"
#include "audio/Output.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Audivane - Player"));
    // The sound card, or a silent output where the machine has none: the player still shows
    // the recordings, the counter and the meters.
    auto output = audio::Output::open(
        false, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    if (!output) {
        std::fprintf(stderr, "Audivane (Player): no sound output could be started\n");
        return 1;
    }
    player::TfrmToca frmToca(*output, QApplication::applicationFilePath());
    frmToca.show();
    return QApplication::exec();
}
