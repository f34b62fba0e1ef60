/*
 * Turns a sound-library error code into a Portuguese message with the number appended.
 * textoDoCodigo holds the fixed table of texts, and TextoErroBass picks the code and builds the
 * final string.
 */
#include "engine/TextoErroBass.h"

#include "audio/Errors.h"

namespace engine {

namespace {

// Codes missing from the switch, such as 10 or 15, fall to the default and get an empty text.
const char* textoDoCodigo(int codigo) {
    switch (codigo) {
    case 0:
        return "BASS_OK: Tudo está OK...";
    case 1:
        return "BASS_ERROR_MEM: [Erro de memória]";
    case 2:
        return "BASS_ERROR_FILEOPEN: [Não pode abrir o arquivo]";
    case 3:
        return "BASS_ERROR_DRIVER: [Não consegue encontrar um driver de som livre]";
    case 4:
        return "BASS_ERROR_BUFLOST: [O buffer de amostra foi perdido]";
    case 5:
        return "BASS_ERROR_HANDLE: [Identificador inválido]";
    case 6:
        return "BASS_ERROR_FORMAT: [Formato de amostra não suportada]";
    case 7:
        return "BASS_ERROR_POSITION: [Posição inválida]";
    case 8:
        return "BASS_ERROR_INIT: [BASS_Init não foi chamado com êxito]";
    case 9:
        return "BASS_ERROR_START: [BASS_Start não foi chamado com êxito]";
    case 14:
        return "BASS_ERROR_ALREADY: [Já inicializada / pausa]";
    case 18:
        return "BASS_ERROR_NOCHAN: [Não pode obter um canal free]";
    case 19:
        return "BASS_ERROR_ILLTYPE: [Um tipo de ilegal foi especificado]";
    case 20:
        return "BASS_ERROR_ILLPARAM: [Um parâmetro ilegal foi especificado]";
    case 21:
        return "BASS_ERROR_NO3D: [Nenhum suporte 3D]";
    case 22:
        return "BASS_ERROR_NOEAX: [Nenhum suporte EAX]";
    case 23:
        return "BASS_ERROR_DEVICE: [Número de dispositivo/device ilegal]";
    case 24:
        return "BASS_ERROR_NOPLAY: [Não é possível tocar]";
    case 25:
        return "BASS_ERROR_FREQ: [ Taxa de amostragem/frequência ilegal]";
    case 27:
        return "BASS_ERROR_NOTFILE: [O fluxo não é um fluxo de arquivo]";
    case 29:
        return "BASS_ERROR_NOHW: [Nenhuma voz/sinal de hardware disponíveis]";
    case 31:
        return "BASS_ERROR_EMPTY: [A música MOD não tem dados de sequência]";
    case 32:
        return "BASS_ERROR_NONET: [Sem conexão à internet não pode abrir o canal]";
    case 33:
        return "BASS_ERROR_CREATE: [Não foi possível criar o arquivo]";
    case 34:
        return "BASS_ERROR_NOFX: [Efeitos não estão disponíveis]";
    case 37:
        return "BASS_ERROR_NOTAVAIL: [Dados solicitados não está disponível]";
    case 38:
        return "BASS_ERROR_DECODE: [O canal não é um \"canal de decodificação\"]";
    case 39:
        return "BASS_ERROR_DX: [Uma versão DirectX suficiente não está instalado]";
    case 40:
        return "BASS_ERROR_TIMEOUT: [TimedOut na conexão]";
    case 41:
        return "BASS_ERROR_FILEFORM: [Formato de arquivo não suportado]";
    case 42:
        return "BASS_ERROR_SPEAKER: [Alto falantes indisponíveis]";
    case 43:
        return "BASS_ERROR_VERSION: [Versão BASS inválido (usado por add-ons)]";
    case 44:
        return "BASS_ERROR_CODEC: [Codec não está disponível/suportado]";
    case 45:
        return "BASS_ERROR_ENDED: [O canal/arquivo terminou]";
    case 46:
        return "BASS_ERROR_BUSY: [O dispositivo/device está ocupado]";
    case -1:
        return "BASS_ERROR_UNKNOWN: [Algum outro problema desconhecido]";
    default:
        // With an empty text the result is only the number, for example " (10)".
        return "";
    }
}

} // namespace

// TextoErroBass(5) gives "BASS_ERROR_HANDLE: [Identificador inválido] (5)". Passing UltimoErroSom
// makes it read audio::lastError() on the calling thread, so that call must come before any other
// sound call that could change the stored code.
QString TextoErroBass(int codigo) {
    // The real code of the thread's last failure, shown once in the suffix.
    const int c = codigo == UltimoErroSom ? audio::lastError() : codigo;
    // The number in parentheses is always the code that was looked up, so an unknown code still
    // shows its value.
    return QString::fromUtf8(textoDoCodigo(c)) + QStringLiteral(" (") + QString::number(c) +
           QStringLiteral(")");
}

} // namespace engine
