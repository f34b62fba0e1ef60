#pragma once

// The playing operations of the player window. Each takes the controls it acts on, so the
// window's handlers read as the steps they carry out.

#include "Connector.h"
#include "audio/FilePlayer.h"
#include "widgets/ImageButton.h"
#include "widgets/LedNumber.h"
#include "widgets/MetalButton.h"

#include <QLabel>
#include <QSlider>
#include <QString>
#include <QTimer>

namespace player::Tocar {

// The pause button's tag: 1 while it shows its pause look, 0 while it shows its play look.
int tag(const widgets::ImageButton& button);
void setTag(widgets::ImageButton& button, int tag);

bool AbreETocaArquivo(const QString& path, audio::FilePlayer& audio, widgets::ImageButton& pause,
                      widgets::LedNumber& rate, widgets::LedNumber& bit, QLabel& bitLabel);
bool AbreArquivoAudio(const QString& path, audio::FilePlayer& audio);
void MostraInfoAudio(const audio::FilePlayer& audio, widgets::LedNumber& rate, widgets::LedNumber& bit,
                     QLabel& bitLabel);
void ParaSaida(audio::FilePlayer& output, widgets::MetalButton* button = nullptr);
void AlternaPausa(audio::FilePlayer& output, widgets::ImageButton& pause);
void MarcaPlay(widgets::MetalButton& play, QTimer& displayTimer);
void EncerraTocar(widgets::MetalButton& play, QTimer& displayTimer, audio::FilePlayer& output,
                  QSlider& slider);
void AtualizaProgresso(Connector& connector, const audio::FilePlayer& audio, QSlider& slider,
                       bool arrastando);
void PosicionaPorSlider(audio::FilePlayer& audio, const QSlider& slider);

} // namespace player::Tocar
