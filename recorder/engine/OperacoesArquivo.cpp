#include "engine/OperacoesArquivo.h"

#include "engine/ArquivoGravacao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace engine {

ResultadoRenomeia RenomeiaSemSubstituir(const QString& de, const QString& para) {
    const QByteArray a = QFile::encodeName(de);
    const QByteArray b = QFile::encodeName(para);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return ResultadoRenomeia::Ok;
    if (errno == EEXIST)
        return ResultadoRenomeia::Existe;
    if (errno != EINVAL && errno != ENOSYS)
        return ResultadoRenomeia::Falhou;
    // A file system without the no-replace flag: a hard link fails on an existing name too.
    if (::link(a.constData(), b.constData()) != 0)
        return errno == EEXIST ? ResultadoRenomeia::Existe : ResultadoRenomeia::Falhou;
    ::unlink(a.constData());
    return ResultadoRenomeia::Ok;
}

ResultadoRenomeia RenomeiaParaNomeFinal(const QString& de, const QString& final, QString& dado) {
    const qsizetype ponto = final.lastIndexOf(QLatin1Char('.'));
    const bool temExtensao = ponto > final.lastIndexOf(QLatin1Char('/'));
    const QString base = temExtensao ? final.left(ponto) : final;
    const QString extensao = temExtensao ? final.mid(ponto) : QString();
    // Enough tries for any real burst of collisions; the loop ends on a file system that refuses.
    for (int n = 1; n <= 1000; ++n) {
        const QString nome = n == 1 ? final : base + QLatin1Char('-') + QString::number(n) + extensao;
        const auto r = RenomeiaSemSubstituir(de, nome);
        if (r == ResultadoRenomeia::Ok)
            dado = nome;
        if (r != ResultadoRenomeia::Existe)
            return r;
    }
    return ResultadoRenomeia::Existe;
}

namespace {

// A file descriptor closed when it goes.
class Descritor {
public:
    explicit Descritor(int fd = -1) : fd_(fd) {}
    ~Descritor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    int get() const { return fd_; }
    // Closes now; false when the close reports an error (a late write failure on some file systems).
    bool fecha() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

constexpr std::size_t BlocoCopia = 256 * 1024;

BackupResult falha(const QString& causa, int erro = 0) {
    BackupResult r;
    r.outcome = BackupResult::Outcome::Failed;
    r.cause = causa;
    if (erro != 0) {
        r.cause += QStringLiteral(": ") + QString::fromUtf8(strerrordesc_np(erro));
        r.error = QString::fromUtf8(strerrorname_np(erro));
    }
    return r;
}

// Reads exactly n bytes at offset (short only at the end of the file); -1 on error.
ssize_t leTudo(int fd, char* dados, std::size_t n, off_t offset) {
    std::size_t lidos = 0;
    while (lidos < n) {
        const ssize_t k = ::pread(fd, dados + lidos, n - lidos, offset + static_cast<off_t>(lidos));
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0)
            return -1;
        if (k == 0)
            break;
        lidos += static_cast<std::size_t>(k);
    }
    return static_cast<ssize_t>(lidos);
}

bool escreveTudo(int fd, const char* dados, std::size_t n) {
    std::size_t feitos = 0;
    while (feitos < n) {
        const ssize_t k = ::write(fd, dados + feitos, n - feitos);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0) {
            if (k == 0)
                errno = EIO;
            return false;
        }
        feitos += static_cast<std::size_t>(k);
    }
    return true;
}

enum class Comparacao { Igual, Prefixo, Diferente, Erro };

// The first `tamanho` bytes of `a` against the whole of `b` (of size tamanhoB): equal, b a proper
// beginning of a, or different.
Comparacao compara(int a, qint64 tamanho, int b, qint64 tamanhoB, const std::function<bool()>& interrompe) {
    if (tamanhoB > tamanho)
        return Comparacao::Diferente;
    std::vector<char> x(BlocoCopia), y(BlocoCopia);
    for (qint64 pos = 0; pos < tamanhoB;) {
        if (interrompe && interrompe())
            return Comparacao::Erro;
        const auto n = static_cast<std::size_t>(std::min<qint64>(BlocoCopia, tamanhoB - pos));
        const ssize_t ka = leTudo(a, x.data(), n, pos);
        const ssize_t kb = leTudo(b, y.data(), n, pos);
        if (ka < 0 || kb < 0)
            return Comparacao::Erro;
        if (ka != kb || std::memcmp(x.data(), y.data(), static_cast<std::size_t>(ka)) != 0)
            return Comparacao::Diferente;
        if (static_cast<std::size_t>(ka) < n)
            return Comparacao::Diferente; // one of them shrank meanwhile
        pos += ka;
    }
    return tamanhoB == tamanho ? Comparacao::Igual : Comparacao::Prefixo;
}

// What a name in the backup folder holds, against the file being copied.
enum class Ocupante { Livre, MesmaCopia, CopiaInterrompida, Outro, Erro };

Ocupante ocupante(const QByteArray& caminho, int origem, qint64 tamanho, int& erro,
                  const std::function<bool()>& interrompe) {
    struct stat st {};
    if (::lstat(caminho.constData(), &st) != 0) {
        erro = errno;
        return errno == ENOENT ? Ocupante::Livre : Ocupante::Erro;
    }
    if (!S_ISREG(st.st_mode))
        return Ocupante::Outro;
    Descritor fd(::open(caminho.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        erro = errno;
        return Ocupante::Erro;
    }
    switch (compara(origem, tamanho, fd.get(), st.st_size, interrompe)) {
    case Comparacao::Igual:
        return Ocupante::MesmaCopia;
    case Comparacao::Prefixo:
        return Ocupante::CopiaInterrompida;
    case Comparacao::Diferente:
        return Ocupante::Outro;
    case Comparacao::Erro:
        erro = errno;
        return Ocupante::Erro;
    }
    return Ocupante::Erro;
}

} // namespace

BackupResult CopiaParaBackup(const QString& arquivo, const QString& pastaBackup,
                             const std::function<bool()>& interrompe) {
    // The source first, without following a link: a link planted among the recordings must not
    // get whatever it points at copied into the backup folder.
    // Without blocking, too: a named pipe of a recording's name must not hold the copier up.
    Descritor origem(
        ::open(QFile::encodeName(arquivo).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (origem.get() < 0) {
        const int e = errno;
        if (e == ENOENT) {
            BackupResult r;
            r.outcome = BackupResult::Outcome::SourceGone;
            r.cause = QStringLiteral("o arquivo não existe mais");
            return r;
        }
        BackupResult r = falha(e == ELOOP ? QStringLiteral("o arquivo é um link simbólico")
                                          : QStringLiteral("não foi possível abrir o arquivo"),
                               e);
        if (e == ELOOP)
            r.outcome = BackupResult::Outcome::Refused;
        return r;
    }
    struct stat st {};
    if (::fstat(origem.get(), &st) != 0)
        return falha(QStringLiteral("não foi possível ler o arquivo"), errno);
    if (!S_ISREG(st.st_mode)) {
        BackupResult r = falha(QStringLiteral("não é um arquivo comum"));
        r.outcome = BackupResult::Outcome::Refused;
        return r;
    }
    const qint64 tamanho = st.st_size;

    const QString pasta = PastaSemSeparador(pastaBackup);
    struct stat sp {};
    if (::stat(QFile::encodeName(pasta).constData(), &sp) != 0)
        return falha(QStringLiteral("pasta de backup inacessível"), errno);
    if (!S_ISDIR(sp.st_mode))
        return falha(QStringLiteral("a pasta de backup não é uma pasta"), ENOTDIR);

    // The name: the file's own, or the first numbered one not taken by another file.
    const QString nome = QFileInfo(arquivo).fileName();
    const qsizetype ponto = nome.lastIndexOf(QLatin1Char('.'));
    const QString base = ponto > 0 ? nome.left(ponto) : nome;
    const QString extensao = ponto > 0 ? nome.mid(ponto) : QString();
    QString destino;
    bool substitui = false;
    int tomado = 0;
    for (int n = 1; n <= 1000 && destino.isEmpty(); ++n) {
        const QString candidato = pasta + QLatin1Char('/') +
                                  (n == 1 ? nome : base + QLatin1Char('-') + QString::number(n) + extensao);
        int e = 0;
        switch (ocupante(QFile::encodeName(candidato), origem.get(), tamanho, e, interrompe)) {
        case Ocupante::Livre:
            destino = candidato;
            tomado = n;
            break;
        case Ocupante::MesmaCopia: {
            BackupResult r;
            r.outcome = BackupResult::Outcome::AlreadyThere;
            r.copy = candidato;
            r.numbered = n > 1;
            return r;
        }
        case Ocupante::CopiaInterrompida:
            // Nothing of it is lost: its bytes are the beginning of the whole copy that replaces it.
            destino = candidato;
            tomado = n;
            substitui = true;
            break;
        case Ocupante::Outro:
            break;
        case Ocupante::Erro:
            return falha(QStringLiteral("não foi possível ler ") + candidato, e);
        }
    }
    if (destino.isEmpty())
        return falha(QStringLiteral("nenhum nome livre na pasta de backup"));

    const QString temporario =
        pasta + QStringLiteral("/.") + QFileInfo(destino).fileName() + QStringLiteral(".copia");
    const QByteArray temp = QFile::encodeName(temporario);
    ::unlink(temp.constData()); // a leftover of an interrupted copy
    Descritor copia(::open(temp.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (copia.get() < 0)
        return falha(QStringLiteral("não foi possível criar ") + temporario, errno);
    auto desiste = [&](const QString& causa, int e) {
        copia.fecha();
        ::unlink(temp.constData());
        return falha(causa, e);
    };

    std::vector<char> bloco(BlocoCopia);
    for (qint64 pos = 0; pos < tamanho;) {
        if (interrompe && interrompe())
            return desiste(QStringLiteral("cópia interrompida"), 0);
        const auto pedir = static_cast<std::size_t>(std::min<qint64>(BlocoCopia, tamanho - pos));
        const ssize_t k = leTudo(origem.get(), bloco.data(), pedir, pos);
        if (k < 0)
            return desiste(QStringLiteral("erro ao ler o arquivo"), errno);
        if (k == 0)
            return desiste(QStringLiteral("o arquivo diminuiu durante a cópia"), 0);
        if (!escreveTudo(copia.get(), bloco.data(), static_cast<std::size_t>(k)))
            return desiste(QStringLiteral("erro ao gravar ") + temporario, errno);
        pos += k;
    }
    if (::fdatasync(copia.get()) != 0)
        return desiste(QStringLiteral("erro ao gravar ") + temporario, errno);
    // Read back from the disk, not from the copy's pages still in memory.
    ::posix_fadvise(copia.get(), 0, 0, POSIX_FADV_DONTNEED);
    struct stat sc {};
    if (::fstat(copia.get(), &sc) != 0)
        return desiste(QStringLiteral("erro ao ler ") + temporario, errno);
    switch (compara(origem.get(), tamanho, copia.get(), sc.st_size, interrompe)) {
    case Comparacao::Igual:
        break;
    case Comparacao::Erro:
        return desiste(QStringLiteral("erro ao conferir ") + temporario, errno);
    case Comparacao::Prefixo:
    case Comparacao::Diferente:
        return desiste(QStringLiteral("a cópia lida de volta difere do arquivo"), 0);
    }
    if (!copia.fecha())
        return desiste(QStringLiteral("erro ao gravar ") + temporario, errno);

    const QByteArray alvo = QFile::encodeName(destino);
    if (substitui) {
        if (::rename(temp.constData(), alvo.constData()) != 0) {
            const int e = errno;
            ::unlink(temp.constData());
            return falha(QStringLiteral("não foi possível renomear a cópia para ") + destino, e);
        }
    } else {
        const auto r = RenomeiaSemSubstituir(temporario, destino);
        if (r != ResultadoRenomeia::Ok) {
            const int e = r == ResultadoRenomeia::Existe ? EEXIST : errno;
            ::unlink(temp.constData());
            return falha(QStringLiteral("não foi possível renomear a cópia para ") + destino, e);
        }
    }
    // The new name itself reaches the disk.
    if (Descritor d(::open(QFile::encodeName(pasta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        d.get() >= 0)
        ::fsync(d.get());

    BackupResult r;
    r.outcome = BackupResult::Outcome::Copied;
    r.copy = destino;
    r.numbered = tomado > 1;
    return r;
}

namespace {
Q_LOGGING_CATEGORY(lcRecuperacao, "audivane.engine")
} // namespace

QList<ArquivoProvisorio> ProcuraProvisorios(const QString& pasta) {
    QList<ArquivoProvisorio> r;
    const QDir dir(pasta.trimmed());
    if (pasta.trimmed().isEmpty() || !dir.exists())
        return r;
    // QDir::System lists dangling links too, so that every link is seen and left alone.
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString inicio = StampProvisorio(info.fileName());
        if (inicio.isEmpty())
            continue;
        // Only a plain file is the recorder's: renaming a link would rename the link, and its
        // modification time would be the target's.
        if (info.isSymLink()) {
            qCWarning(lcRecuperacao).noquote() << "left the symbolic link" << info.absoluteFilePath() << "->"
                                               << info.symLinkTarget() << "alone: not a recording";
            continue;
        }
        if (!info.isFile())
            continue;
        r.append({QDir::cleanPath(info.absoluteFilePath()), inicio, info.lastModified()});
    }
    return r;
}

} // namespace engine
