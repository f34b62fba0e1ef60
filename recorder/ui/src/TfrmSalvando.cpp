/*
 * A fixed-size, frameless modal busy dialog with a label, a marquee progress bar and a Cancelar
 * button that rejects it. It also holds three hidden labels whose texts are read by object name
 * through rotulo rather than shown. Each time it is shown it centres on its parent's top-level
 * window, sets the wait cursor and emits mostrado.
 */
#include "ui/TfrmSalvando.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace ui {

TfrmSalvando::TfrmSalvando(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSalvando"));
    setWindowTitle(QStringLiteral("Salvando"));
    // Borderless, with no close button of its own; centred over the window that asked.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setFixedSize(300, 92);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(R"(
QDialog#frmSalvando { background: #16181b; border: 1px solid #4a4f57; }
QLabel { color: #dff5d6; }
QProgressBar { border: 1px solid #1e2420; border-radius: 3px; background: #050706; }
QProgressBar::chunk { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #b8ff8c, stop:1 #3f9e28); }
QPushButton { color: #dfe3e8; background: #2a2e34; border: 1px solid #4a4f57; border-radius: 3px; }
)"));

    auto* texto = new QLabel(QStringLiteral("Verificando Streaming..."), this);
    texto->setObjectName(QStringLiteral("LabelSalvando"));
    texto->setGeometry(14, 10, 272, 18);
    auto* barra = new QProgressBar(this);
    barra->setObjectName(QStringLiteral("BarraProgressoSalvando"));
    // A range of 0..0 is the marquee: it moves without a known end.
    barra->setRange(0, 0);
    barra->setTextVisible(false);
    barra->setGeometry(14, 34, 272, 16);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("BCancelarVerificacao"));
    cancelar->setGeometry(206, 60, 80, 22);
    // Cancelar ends the dialog through reject, so a caller waiting on it sees it as rejected.
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

    // Texts kept as hidden child labels so they can be found by object name; the pair's first item
    // is the name, the second the UTF-8 text.
    const std::pair<const char*, const char*> rotulos[] = {
        {"lblNaoPossivelConectarStreamingInformado", "Não foi possível conectar com o streaming informado"},
        {"lblDesejaSalvarAssimMesmo", "Deseja salvar assim mesmo?"},
        {"lblGravacao", "Gravação"},
    };
    int y = 0;
    for (const auto& [nome, texto] : rotulos) {
        auto* l = new QLabel(QString::fromUtf8(texto), this);
        l->setObjectName(QString::fromLatin1(nome));
        // width() is already 300 from setFixedSize, so the labels sit at x = 312, outside the
        // dialog, 16 px apart from y = 0.
        l->move(width() + 12, y);
        l->hide();
        y += 16;
    }
}

// Returns an empty string when no child label has that name.
QString TfrmSalvando::rotulo(const char* nome) const {
    const auto* l = findChild<QLabel*>(QString::fromLatin1(nome));
    return l != nullptr ? l->text() : QString();
}

void TfrmSalvando::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (parentWidget() != nullptr) {
        const QWidget* w = parentWidget()->window();
        // Subtracting the dialog's own centre puts its centre on the window's centre; this is
        // redone on every show.
        move(w->geometry().center() - rect().center());
    }
    setCursor(Qt::WaitCursor);
    // Emitted after the base showEvent and the cursor change.
    emit mostrado();
}

} // namespace ui
