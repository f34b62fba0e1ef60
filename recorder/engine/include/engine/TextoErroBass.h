#pragma once

#include <QString>

namespace engine {

// Code -7 asks the sound layer for the calling thread's last error and gives that code's text.
constexpr int UltimoErroSom = -7;

// The fixed text of a sound layer error code followed by " (", the code and ")"; only the
// suffix for a code without text.
QString TextoErroBass(int codigo);

} // namespace engine
