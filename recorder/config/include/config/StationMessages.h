#pragma once

#include <QString>

#include <array>
#include <string_view>

namespace config {

// The station editor's messages: the hidden labels of the main window that carry them and
// their captions as built in (the language files translate the labels with the rest of the
// window). A message box shows the caption followed by "." with the title "Audivane".
struct MessageLabel {
    std::string_view name;    // the label, e.g. "lblCaminhoStreamingDeveSerInformado"
    std::string_view caption; // UTF-8
};

inline constexpr std::array<MessageLabel, 14> kStationMessages{{
    {"lblDescricaoEnderecoStreamingDeveSerInformada",
     "A descrição do endereço da streaming deve ser informada"},
    {"lblCaminhoStreamingDeveSerInformado", "O caminho da streaming deve ser informado"},
    // Ours: the sound layer opens http and https only.
    {"lblEnderecoMmsNaoPodeSerGravado",
     "Endereços MMS (mms://) não podem ser gravados: informe o endereço http ou https da streaming"},
    {"lblLocalGravacaoArquivoDeveSerInformado", "O local para gravação do arquivo deve ser informado"},
    {"lblLocalGravacaoInformadoInvalido", "O local para gravação informado não é válido"},
    {"lblLocalGravacaoInformadoEstaSendoUsadoPorEndereco",
     "O local para gravação informado já esta sendo usado por outro endereço de streaming"},
    {"lblLocalGravacaoInformadoEstaSendoUsadoPorBackup",
     "O local para gravação informado já esta sendo usado para gravação de backup"},
    {"lblLocalBackupInformadoInvalido", "O local para backup informado não é válido"},
    {"lblLocalBackupDeveSerDiferenteLocalParaGravacao",
     "O local para backup deve ser diferente do local para gravação"},
    {"lblLocalBackupInformadoEstaSendoUsadoPorEndereco",
     "O local para backup informado já esta sendo usado por outro endereço de streaming"},
    {"lblLocalBackupInformadoEstaSendoUsadoPorBackup",
     "O local para backup informado já esta sendo usado como local para gravação"},
    {"lblDesejaRealmenteExcluirCaminhoStreaming", "Deseja realmente excluir esse caminho de streaming?"},
    {"lblReinicieAplicativoParaQueAlteracoesTenhamEfeito",
     "Reinicie o aplicativo para que as alterações tenham efeito"},
    {"lblReinicieAplicativoParaAlteracoesTenhamEfeito",
     "Reinicie o aplicativo para que as alterações tenham efeito"},
}};

// The built-in caption of a label of the table; empty for any other name.
inline QString stationMessageCaption(std::string_view labelName) {
    for (const MessageLabel& m : kStationMessages) {
        if (m.name == labelName)
            return QString::fromUtf8(m.caption.data(), qsizetype(m.caption.size()));
    }
    return {};
}

} // namespace config
