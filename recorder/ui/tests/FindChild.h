#pragma once

// The window's component of the given name and type; the test ends at once when there is none.

#include "ui/TFrmPrincipal.h"

#include <QtGlobal>

template <class T> T* filho(const ui::TFrmPrincipal& w, const char* nome) {
    auto* c = w.findChild<T*>(QString::fromLatin1(nome));
    if (c == nullptr) {
        qFatal("no %s", nome);
    }
    return c;
}
