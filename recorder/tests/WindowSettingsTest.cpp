// The window's start-up state from the settings and back: the configuration area's state
// ("iConfOpen") decides the height, also in diagnostic mode, and is what is saved.

#include "WindowSettings.h"

#include "RecordingMessageSink.h"
#include "common/ErrorLog.h"
#include "config/Settings.h"
#include "ui/TFrmPrincipal.h"

#include <QTemporaryDir>
#include <QtTest>

class WindowSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void configurationAreaFromTheSettings_data();
    void configurationAreaFromTheSettings();
};

void WindowSettingsTest::configurationAreaFromTheSettings_data() {
    QTest::addColumn<bool>("diagnostico");
    QTest::addColumn<int>("iConfOpen");
    QTest::addColumn<int>("altura");
    QTest::addRow("closed") << false << 0 << int(ui::TFrmPrincipal::kAlturaCompacta);
    QTest::addRow("open") << false << 1 << int(ui::TFrmPrincipal::kAlturaExpandida);
    // The log panel shows only with the area open.
    QTest::addRow("diagnostic, closed") << true << 0 << int(ui::TFrmPrincipal::kAlturaCompacta);
    QTest::addRow("diagnostic, open") << true << 1 << int(ui::TFrmPrincipal::kAlturaDiagnostico);
}

void WindowSettingsTest::configurationAreaFromTheSettings() {
    QFETCH(bool, diagnostico);
    QFETCH(int, iConfOpen);
    QFETCH(int, altura);
    QTemporaryDir pasta;
    RecordingMessageSink mensagens;
    config::Settings ajustes(pasta.filePath(QStringLiteral("Audivane.ini")), mensagens);
    ajustes.ConfigAberta = iConfOpen;
    const common::ErrorLog erros(pasta.filePath(QStringLiteral("Erros.log")), QStringLiteral("Audivane"));
    ui::TFrmPrincipal janela(diagnostico);
    recorder::applyWindowSettings(janela, ajustes, {}, erros);
    QCOMPARE(janela.height(), altura);
    // The state the hidden shortcut asks for is the stored one from the start.
    QCOMPARE(janela.ConfigAberta(), iConfOpen);
    ajustes.ConfigAberta = 1 - iConfOpen;
    recorder::storeWindowState(janela, ajustes);
    QCOMPARE(ajustes.ConfigAberta, iConfOpen);
    // Opened or closed by its button (which does nothing at the diagnostic height), the area's
    // new state is what is saved.
    janela.BConfigArqClick();
    recorder::storeWindowState(janela, ajustes);
    QCOMPARE(ajustes.ConfigAberta, altura == ui::TFrmPrincipal::kAlturaDiagnostico ? 1 : 1 - iConfOpen);
}

QTEST_MAIN(WindowSettingsTest)
#include "WindowSettingsTest.moc"
