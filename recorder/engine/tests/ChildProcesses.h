#pragma once

// The processes whose parent is this one now, read from /proc: the programs it started, and the
// orphans it took in as their reaper.

#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

inline std::vector<pid_t> childProcesses() {
    std::vector<pid_t> r;
    for (const QString& n : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numero = false;
        const pid_t pid = n.toInt(&numero);
        if (!numero)
            continue;
        std::ifstream stat("/proc/" + n.toStdString() + "/stat");
        std::string linha;
        std::getline(stat, linha);
        const auto fim = linha.rfind(')');
        if (fim == std::string::npos)
            continue;
        char estado = 0;
        int pai = 0;
        if (std::sscanf(linha.c_str() + fim + 1, " %c %d", &estado, &pai) == 2 && pai == ::getpid())
            r.push_back(pid);
    }
    return r;
}
