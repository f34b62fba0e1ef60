/*
 * Builds a text snapshot of the main window, plus the level at which the sound layer plays each
 * listed station. Every 100 ms it replaces the file with that snapshot if it differs from the last
 * one written. The timer calls escreve, which gets the text from texto and writes it through
 * QSaveFile. ultimo_ holds the last text written. Once a write has succeeded, removing the file
 * stops the timer for good.
 */
#include "WindowStateReport.h"

#include "audio/SoundSystem.h"
#include "ui/TFrmPrincipal.h"
#include "widgets/LedLabel.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSaveFile>
#include <QSlider>
#include <QSystemTrayIcon>

namespace recorder {

namespace {

constexpr int kIntervaloMs = 100;
// Each name is looked up with findChild on every snapshot; a name with no matching child is
// skipped, so its botao line is simply absent.
constexpr const char* kBotoes[] = {"BAtivar",      "BDesativar",     "BVoltarStreaming", "BAvancarStreaming",
                                   "BSair",        "BOcultar",       "BConfigArq",       "BSobre",
                                   "PVoltarDebug", "btnConfigSpect", "btnVoltarSpect",   "SpectrumPBox"};

QString linha(const char* chave, const QString& valor) {
    return QString::fromLatin1(chave) + QLatin1Char('=') + valor + QLatin1Char('\n');
}

QString bit(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

WindowStateReport::WindowStateReport(const ui::TFrmPrincipal& janela, const audio::SoundSystem& som,
                                     QString arquivo)
    : janela_(janela), som_(som), arquivo_(std::move(arquivo)) {
    timer_.setInterval(kIntervaloMs);
    connect(&timer_, &QTimer::timeout, this, &WindowStateReport::escreve);
    // The timer starts here, so the first file appears about 100 ms after construction without any
    // further call from the owner.
    timer_.start();
}

QString WindowStateReport::texto() const {
    QString t;
    t += linha("visivel", bit(janela_.isVisible() && !janela_.isMinimized()));
    t += linha("bandeja", bit(QSystemTrayIcon::isSystemTrayAvailable()));
    t += linha("altura", QString::number(janela_.height()));
    const QRect g = janela_.frameGeometry();
    t += QStringLiteral("janela=%1 %2 %3 %4\n").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    t += linha("gravando", bit(janela_.gravando()));
    t += linha("estacao", QString::number(janela_.IndiceStreamingAtual()));
    const auto* nome = janela_.findChild<const widgets::LedLabel*>(QStringLiteral("LabelNomeStreaming"));
    t += linha("nome", nome != nullptr ? nome->text() : QString());
    const auto* offline = janela_.findChild<const QWidget*>(QStringLiteral("pnStreamingOffLine"));
    t += linha("offline", bit(offline != nullptr && !offline->isHidden()));
    t += linha("som", QString::number(janela_.SomAtivo()));
    const auto* volume = janela_.findChild<const QSlider*>(QStringLiteral("tbVolume"));
    // The slider's integer position divided by 100, with two decimals: position 75 gives "0.75".
    // The value is empty when the slider is not found.
    t += linha("nivel", volume != nullptr ? QString::number(volume->value() / 100.0, 'f', 2) : QString());
    t += linha("spectrum", QString::number(janela_.canalSpectrum()));
    const auto& lista = janela_.lista();
    t += linha("radios", QString::number(lista.size()));
    for (std::size_t i = 0; i < lista.size(); ++i) {
        const std::optional<float> nivel = som_.volume(lista[i].HandleID);
        // The two-argument arg fills %2 and %3 together, then %4 and %5 in turn, giving for
        // example "radio.0=<name>|1|<channel>|0.50". A "-" stands where the sound layer returns no
        // level for the channel.
        t += QStringLiteral("radio.%1=%2|%3|%4|%5\n")
                 .arg(i)
                 .arg(lista[i].Nome, bit(lista[i].Conectado))
                 .arg(lista[i].HandleID)
                 .arg(nivel ? QString::number(static_cast<double>(*nivel), 'f', 2) : QStringLiteral("-"));
    }
    for (const char* nomeBotao : kBotoes) {
        const auto* b = janela_.findChild<const QWidget*>(QString::fromLatin1(nomeBotao));
        if (b == nullptr)
            continue;
        // The centre of the widget's own rectangle, mapped to screen coordinates.
        const QPoint centro = b->mapToGlobal(b->rect().center());
        t += QStringLiteral("botao.%1=%2 %3 %4\n")
                 .arg(QString::fromLatin1(nomeBotao))
                 .arg(centro.x())
                 .arg(centro.y())
                 .arg(bit(b->isVisible() && b->isEnabled()));
    }
    QStringList mensagens;
    // Only visible message boxes among the top-level widgets count; with none, the mensagem line
    // has an empty value.
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (const auto* caixa = qobject_cast<const QMessageBox*>(w); caixa != nullptr && caixa->isVisible())
            mensagens << caixa->text();
    }
    t += linha("mensagem", mensagens.join(QStringLiteral(" | ")));
    return t;
}

// ultimo_ changes only after a committed write, so a failed open, write or commit is tried again
// on the next tick. The removal test waits for a first successful write, because before it the
// file is expected not to exist.
void WindowStateReport::escreve() {
    // The reader removed the file: it has what it needed, and the report costs nothing more.
    if (!ultimo_.isEmpty() && !QFile::exists(arquivo_)) {
        timer_.stop();
        return;
    }
    const QString t = texto();
    if (t == ultimo_)
        return;
    // QSaveFile writes a temporary file and renames it over the report on commit, so a reader sees
    // the old text or the new one, never a partial file.
    QSaveFile f(arquivo_);
    if (f.open(QIODevice::WriteOnly) && f.write(t.toUtf8()) >= 0 && f.commit())
        ultimo_ = t;
}

} // namespace recorder
