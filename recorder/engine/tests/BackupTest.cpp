/*
 * Tests the copying of recordings to a backup folder at three levels: the single-file function
 * CopiaParaBackup, the BackupCopier that queues, retries and catches up copies, and the whole
 * engine run through Bancada with a fake sound layer. The file-level tests run table cases, each
 * in a freshly emptied backup folder. Each case then checks the outcome, the copy's name and
 * bytes, the files that must keep their bytes, and that no hidden temporary copy is left. The
 * copier tests collect its callbacks in Relatos under a mutex and call waitIdle before reading
 * them. The engine tests replace the copy dependency with DiscoLento, which holds each copy until
 * released, to show that the start and the cuts never wait on a slow disk.
 */
#include "Bancada.h"
#include "FakeSom.h"

#include "QtPrinters.h"
#include "engine/BackupCopier.h"
#include "engine/OperacoesArquivo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace engine;
using O = BackupResult::Outcome;

namespace {

// Bytes that differ from block to block, so that a misplaced block shows.
QByteArray conteudo(int tamanho, char semente) {
    QByteArray b(tamanho, '\0');
    for (int i = 0; i < tamanho; ++i)
        b[i] = static_cast<char>((i * 31 + semente + i / 4096) & 0xFF);
    return b;
}

// Writes the whole array or fails the test; since ASSERT_* only returns from this void function,
// callers go on after a failure.
void grava(const QString& caminho, const QByteArray& dados, const QDateTime& modificado = {}) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << caminho.toStdString();
    ASSERT_EQ(f.write(dados), dados.size());
    f.close();
    // The modification time is set only after writing and closing, because writing would move it
    // again; setFileTime needs the file open, hence the second open.
    if (modificado.isValid()) {
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modificado, QFileDevice::FileModificationTime));
    }
}

// Hidden files left in a folder (temporary copies).
QStringList ocultos(const QString& pasta) {
    QStringList r;
    // Hidden must be asked for, or entries starting with '.' (the temporary copies such as
    // .<name>.copia) would not be listed.
    for (const QString& n : QDir(pasta).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (n.startsWith(QLatin1Char('.')))
            r << n;
    return r;
}

// 600 KiB, so a wrong offset past the first block changes the bytes compared.
constexpr int Tamanho = 600 * 1024; // more than two blocks of the copy

class CopiaParaBackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        local = tmp.filePath(QStringLiteral("local"));
        backup = tmp.filePath(QStringLiteral("backup"));
        QDir().mkpath(local);
        QDir().mkpath(backup);
        // The source carries a final recording name, start and end stamps joined by 'a'.
        origem = local + QStringLiteral("/0405261000a0405261010.mp3");
        grava(origem, dados);
    }
    QString noBackup(const QString& nome) const { return backup + QLatin1Char('/') + nome; }

    QTemporaryDir tmp;
    QString local, backup, origem;
    // Initialised with the object, before SetUp runs, so SetUp can write it to origem.
    const QByteArray dados = conteudo(Tamanho, 7);
};

} // namespace

TEST_F(CopiaParaBackupTest, CopyIsVerifiedAndNeverReplacesAnotherFile) {
    const QString nome = QStringLiteral("0405261000a0405261010.mp3");
    const QString numerado = QStringLiteral("0405261000a0405261010-2.mp3");
    const QByteArray outro = conteudo(Tamanho, 9); // same size, other bytes
    // One table row: how the backup folder is prepared, then what the copy must report and leave
    // behind.
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        O resultado;
        QString copia; // name of the copy
        bool numerado;
        // A directory is left empty here, since it has no bytes to compare.
        QString intacto; // a file that must keep its bytes (empty: none)
        QByteArray bytesIntacto;
    };
    const std::vector<Caso> casos = {
        {"nothing there yet", [] {}, O::Copied, nome, false, {}, {}},
        {"a corrupted temporary copy is left from before",
         [&] { grava(noBackup(QStringLiteral(".") + nome + QStringLiteral(".copia")), "lixo"); },
         O::Copied,
         nome,
         false,
         {},
         {}},
        {"a short temporary copy is left from before",
         [&] { grava(noBackup(QStringLiteral(".") + nome + QStringLiteral(".copia")), dados.left(1000)); },
         O::Copied,
         nome,
         false,
         {},
         {}},
        {"the same copy exists", [&] { grava(noBackup(nome), dados); }, O::AlreadyThere, nome, false, {}, {}},
        {"an interrupted copy (a beginning of the file) is completed",
         [&] { grava(noBackup(nome), dados.left(300'000)); },
         O::Copied,
         nome,
         false,
         {},
         {}},
        {"an empty file of that name is an interrupted copy",
         [&] { grava(noBackup(nome), {}); },
         O::Copied,
         nome,
         false,
         {},
         {}},
        {"another file of the same size is kept", [&] { grava(noBackup(nome), outro); }, O::Copied, numerado,
         true, nome, outro},
        {"a longer file beginning alike is kept", [&] { grava(noBackup(nome), dados + "mais"); }, O::Copied,
         numerado, true, nome, dados + "mais"},
        {"the numbered copy exists",
         [&] {
             // The unnumbered name holds other bytes and the -2 name holds ours, so the -2 copy is
             // found and nothing is written.
             grava(noBackup(nome), outro);
             grava(noBackup(numerado), dados);
         },
         O::AlreadyThere, numerado, true, nome, outro},
        {"a folder of that name is kept",
         [&] { QDir().mkpath(noBackup(nome)); },
         O::Copied,
         numerado,
         true,
         {},
         {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case starts from an empty backup folder, so files left by one case never change the
        // next.
        QDir(backup).removeRecursively();
        QDir().mkpath(backup);
        c.prepara();
        // The folder is passed with a trailing slash, yet the expected copy path has a single '/',
        // so the copier must join the names without doubling it.
        const BackupResult r = CopiaParaBackup(origem, backup + QLatin1Char('/'));
        EXPECT_EQ(r.outcome, c.resultado) << r.cause.toStdString();
        EXPECT_EQ(r.copy, noBackup(c.copia));
        EXPECT_EQ(r.numbered, c.numerado);
        // Whether copied or already there, the file under the reported name must equal the source.
        EXPECT_EQ(le(noBackup(c.copia)), dados);
        if (!c.intacto.isEmpty()) {
            EXPECT_EQ(le(noBackup(c.intacto)), c.bytesIntacto);
        }
        // Every case, failed temporary copies included, must leave no hidden file behind.
        EXPECT_EQ(ocultos(backup), QStringList());
        EXPECT_EQ(le(origem), dados);
    }
}

TEST_F(CopiaParaBackupTest, FailuresAndRefusalsTellWhyAndLeaveNothingBehind) {
    // A file outside the recordings folder that a symbolic link points at; its bytes must never
    // reach the backup.
    const QString segredo = tmp.filePath(QStringLiteral("segredo"));
    grava(segredo, "senha");
    const QString link = local + QStringLiteral("/0405261010a0405261020.mp3");
    ASSERT_TRUE(QFile::link(segredo, link));
    const QString fifo = local + QStringLiteral("/0405261020a0405261030.mp3");
    // A named pipe with a recording's name; opening it for reading would block, so it must be
    // refused before that.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString arquivoNoLugar = tmp.filePath(QStringLiteral("arquivo"));
    grava(arquivoNoLugar, "x");
    const QString somenteLeitura = tmp.filePath(QStringLiteral("somente-leitura"));
    QDir().mkpath(somenteLeitura);
    ::chmod(QFile::encodeName(somenteLeitura).constData(), 0555);

    struct Caso {
        const char* nome;
        QString arquivo, pasta;
        O resultado;
        // The expected errno name, or empty where the outcome has no errno to give.
        QString erro;
    };
    std::vector<Caso> casos = {
        {"backup folder missing", origem, tmp.filePath(QStringLiteral("sumiu")), O::Failed, "ENOENT"},
        {"backup folder is a file", origem, arquivoNoLugar, O::Failed, "ENOTDIR"},
        {"the file is gone", local + QStringLiteral("/0405260900a0405260910.mp3"), backup, O::SourceGone, ""},
        {"the file is a symbolic link", link, backup, O::Refused, "ELOOP"},
        {"the file is a named pipe", fifo, backup, O::Refused, ""},
    };
    // Root bypasses the mode bits, so the read-only case is added only for other users.
    if (::geteuid() != 0) // permissions do not hold back the administrator
        casos.push_back({"backup folder read-only", origem, somenteLeitura, O::Failed, "EACCES"});
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The folder is passed without a trailing slash here, unlike the table above.
        const BackupResult r = CopiaParaBackup(c.arquivo, c.pasta);
        EXPECT_EQ(r.outcome, c.resultado);
        EXPECT_EQ(r.error, c.erro);
        // Every failure or refusal must carry a readable cause, and no copy path.
        EXPECT_FALSE(r.cause.isEmpty());
        EXPECT_TRUE(r.copy.isEmpty());
    }
    // A missing backup folder must not be created by the copier.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("sumiu")))); // never created
    // The backup folder stays empty after the gone file, the link and the pipe.
    EXPECT_TRUE(QDir(backup).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(
        QDir(somenteLeitura).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    ::chmod(QFile::encodeName(somenteLeitura).constData(), 0755);
}

TEST_F(CopiaParaBackupTest, ACopyThatDiffersFromTheFileIsRedone) {
    // The file changes under the copy after its first block was written: the copy read back
    // differs, does not take the final name, and the next attempt makes a good one.
    int chamadas = 0;
    // The third argument is asked whether to stop; it always answers no, but on its second call it
    // overwrites the source's first byte with 'X'.
    const BackupResult r1 = CopiaParaBackup(origem, backup, [&] {
        if (++chamadas == 2) {
            QFile f(origem);
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            f.write("X");
        }
        return false;
    });
    EXPECT_EQ(r1.outcome, O::Failed);
    // The check of the copy against the source is expected to report the mismatch with the word
    // difere in the cause.
    EXPECT_TRUE(r1.cause.contains(QStringLiteral("difere"))) << r1.cause.toStdString();
    EXPECT_TRUE(QDir(backup).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    const BackupResult r2 = CopiaParaBackup(origem, backup);
    EXPECT_EQ(r2.outcome, O::Copied);
    EXPECT_EQ(le(r2.copy), le(origem));
    // The second attempt copies the file as it now is, starting with the 'X'.
    EXPECT_EQ(le(r2.copy).left(1), "X");

    // An abandoned copy leaves nothing either.
    QFile::remove(r2.copy);
    // A stop request answered yes at once abandons the copy: Failed, and no temporary file stays.
    const BackupResult r3 = CopiaParaBackup(origem, backup, [] { return true; });
    EXPECT_EQ(r3.outcome, O::Failed);
    EXPECT_TRUE(QDir(backup).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

namespace {

// What a copier tells, collected.
struct Relatos {
    // Guards every list below, since the copier can call back while the test reads them.
    std::mutex m;
    QStringList logs;
    std::vector<std::pair<QString, QString>> erros; // description, type
    QStringList copias;                             // files handed to the copy, in order

    // With registraCopias, the copy callback records the file name before delegating to
    // CopiaParaBackup with the same stop check, so the test sees the order of copies.
    BackupCopier::Callbacks callbacks(bool registraCopias = false) {
        BackupCopier::Callbacks c;
        c.log = [this](const QString& t) {
            std::lock_guard l(m);
            logs << t;
        };
        c.erro = [this](const QString& d, const QString& t) {
            std::lock_guard l(m);
            erros.emplace_back(d, t);
        };
        // An unexpected exception counts as an error entry with an empty type, so a count with an
        // empty pattern also catches it.
        c.falhaInesperada = [this](std::exception_ptr) {
            std::lock_guard l(m);
            erros.emplace_back(QStringLiteral("exceção"), QString());
        };
        if (registraCopias)
            c.copia = [this](const QString& a, const QString& p, const std::function<bool()>& i) {
                {
                    std::lock_guard l(m);
                    copias << QFileInfo(a).fileName();
                }
                return CopiaParaBackup(a, p, i);
            };
        return c;
    }
    // Counts error descriptions containing trecho; an empty trecho matches every entry, the total.
    int contaErros(const QString& trecho) {
        std::lock_guard l(m);
        int n = 0;
        for (const auto& [d, t] : erros)
            n += d.contains(trecho) ? 1 : 0;
        return n;
    }
    bool logContem(const QString& trecho) {
        std::lock_guard l(m);
        for (const QString& s : logs)
            if (s.contains(trecho))
                return true;
        return false;
    }
};

} // namespace

TEST(BackupCopier, FailedCopyIsLoggedWithItsCauseAndMadeAtTheNextRetry) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString local = tmp.filePath(QStringLiteral("local"));
    const QString backup = tmp.filePath(QStringLiteral("backup"));
    QDir().mkpath(local);
    const QString a = local + QStringLiteral("/0405261000a0405261010.mp3");
    const QString b = local + QStringLiteral("/0405261010a0405261020.mp3");
    const QString c = local + QStringLiteral("/0405261020a0405261030.mp3");
    grava(a, conteudo(5000, 1));
    grava(b, conteudo(5000, 2));
    grava(c, conteudo(5000, 3));
    Relatos relatos;
    // Only the local folder is made; backup does not exist yet.
    BackupCopier copiador(relatos.callbacks());

    copiador.request(a, backup); // the backup folder is not there
    ASSERT_TRUE(copiador.waitIdle());
    // The failed copy is kept as pending rather than dropped.
    EXPECT_EQ(copiador.pending(), 1);
    ASSERT_EQ(relatos.contaErros(QStringLiteral("Erro ao copiar para o backup: ") + a), 1);
    EXPECT_EQ(relatos.erros[0].second, "ENOENT");
    EXPECT_TRUE(relatos.logContem(QStringLiteral("cópia de ") + a));

    // Another file for the same missing folder: tried and pending too, but the error log has
    // its entry for that folder already.
    copiador.request(b, backup);
    ASSERT_TRUE(copiador.waitIdle());
    // Both files wait, but a folder that keeps failing gets only one error entry.
    EXPECT_EQ(copiador.pending(), 2);
    EXPECT_EQ(relatos.contaErros(QStringLiteral("Erro ao copiar para o backup")), 1);
    EXPECT_FALSE(QFileInfo::exists(backup)); // never created by the copier

    // The folder is back: nothing happens until the next cut asks again.
    QDir().mkpath(backup);
    // Recreating the folder triggers nothing: the copier is idle and retries only when retry is
    // called.
    EXPECT_FALSE(copiador.busy());
    EXPECT_EQ(copiador.pending(), 2);
    // retry makes every pending copy, so both files reach the backup.
    copiador.retry();
    ASSERT_TRUE(copiador.waitIdle());
    EXPECT_EQ(copiador.pending(), 0);
    EXPECT_EQ(le(backup + QStringLiteral("/0405261000a0405261010.mp3")), le(a));
    EXPECT_EQ(le(backup + QStringLiteral("/0405261010a0405261020.mp3")), le(b));
    EXPECT_TRUE(relatos.logContem(QStringLiteral("copiado para")));

    // Gone again: after a copy that worked, its failure is worth a new entry.
    ASSERT_TRUE(QDir().rename(backup, backup + QStringLiteral("-fora")));
    copiador.request(c, backup);
    ASSERT_TRUE(copiador.waitIdle());
    // A copy worked since the first entry, so the new failure is logged again.
    EXPECT_EQ(relatos.contaErros(QStringLiteral("Erro ao copiar para o backup")), 2);
    EXPECT_EQ(copiador.pending(), 1);
}

TEST(BackupCopier, CatchUpCopiesWhatTheBackupLacksOfTheRetentionOldestFirst) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QDateTime agora(QDate(2026, 5, 4), QTime(10, 0, 0));
    const QString um = tmp.filePath(QStringLiteral("um"));
    const QString umBackup = tmp.filePath(QStringLiteral("um-backup"));
    const QString dois = tmp.filePath(QStringLiteral("dois"));
    const QString doisBackup = tmp.filePath(QStringLiteral("dois-backup"));
    for (const QString& p : {um, umBackup, dois, doisBackup})
        QDir().mkpath(p);
    // A file named after its minutes, last changed at its end minute.
    auto gravacao = [&](const QString& pasta, const QString& nome, int semente) {
        // The end stamp is chars 11 to 20 of the name; Qt reads yy as 19yy, so 100 years are
        // added: 0105261010 gives 1 May 2026 10:10.
        const QDateTime fim =
            QDateTime::fromString(nome.mid(11, 10), QStringLiteral("ddMMyyHHmm")).addYears(100);
        grava(pasta + QLatin1Char('/') + nome, conteudo(3000 + semente, static_cast<char>(semente)), fim);
        return le(pasta + QLatin1Char('/') + nome);
    };
    // Lacking: copied, oldest first, whatever the order of their names.
    gravacao(um, QStringLiteral("0105261000a0105261010.mp3"), 1);
    gravacao(um, QStringLiteral("3004261000a3004261010.mp3"), 2);
    gravacao(dois, QStringLiteral("2904261100a2904261110.ogg"), 3);
    const QByteArray curta = gravacao(um, QStringLiteral("2804261000a2804261010.mp3"), 4);
    // The backup holds only the first 100 bytes of this one, an interrupted copy that the catch-up
    // must complete.
    grava(umBackup + QStringLiteral("/2804261000a2804261010.mp3"), curta.left(100)); // interrupted copy
    // Present (same name and size, or a numbered copy of the same size): left alone.
    const QByteArray presente = gravacao(um, QStringLiteral("2904261000a2904261010.mp3"), 5);
    grava(umBackup + QStringLiteral("/2904261000a2904261010.mp3"), presente);
    const QByteArray numerada = gravacao(um, QStringLiteral("2704261000a2704261010.mp3"), 6);
    // The unnumbered name holds other bytes while -2 holds this recording, so it counts as present
    // and the other file keeps its text.
    grava(umBackup + QStringLiteral("/2704261000a2704261010.mp3"), "outra gravação");
    grava(umBackup + QStringLiteral("/2704261000a2704261010-2.mp3"), numerada);
    // Not concerned: past the retention, being written, not a recording, hidden, a link.
    gravacao(um, QStringLiteral("0104261000a0104261010.mp3"), 7);
    // A name with only a start stamp, a file still being written, which is not copied.
    grava(um + QStringLiteral("/0405260950.mp3"), "sendo gravado");
    grava(um + QStringLiteral("/notas.txt"), "texto");
    grava(um + QStringLiteral("/.0205261000a0205261010.mp3"), "oculto");
    grava(tmp.filePath(QStringLiteral("segredo")), "senha");
    // A link with a recording's name pointing outside; it is logged and not copied.
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("segredo")),
                            um + QStringLiteral("/0205261000a0205261010.mp3")));

    Relatos relatos;
    BackupCopier copiador(relatos.callbacks(true));
    // um appears twice and a fourth pair has an empty backup path; each file is still copied once
    // and no error is logged. 30 is the retention passed with agora as the present.
    copiador.catchUp({{um, umBackup}, {dois, doisBackup}, {um, umBackup}, {tmp.filePath("tres"), QString()}},
                     30, agora);
    ASSERT_TRUE(copiador.waitIdle());

    // Ordered by modification time, the end minute, not by name: 28 Apr 10:10, 29 Apr 11:10, 30
    // Apr, 1 May.
    EXPECT_EQ(relatos.copias, (QStringList{"2804261000a2804261010.mp3", "2904261100a2904261110.ogg",
                                           "3004261000a3004261010.mp3", "0105261000a0105261010.mp3"}));
    EXPECT_EQ(copiador.pending(), 0);
    for (const char* n :
         {"0105261000a0105261010.mp3", "3004261000a3004261010.mp3", "2804261000a2804261010.mp3"})
        EXPECT_EQ(le(umBackup + QLatin1Char('/') + QLatin1String(n)),
                  le(um + QLatin1Char('/') + QLatin1String(n)))
            << n;
    EXPECT_EQ(le(doisBackup + QStringLiteral("/2904261100a2904261110.ogg")),
              le(dois + QStringLiteral("/2904261100a2904261110.ogg")));
    EXPECT_EQ(le(umBackup + QStringLiteral("/2704261000a2704261010.mp3")), "outra gravação");
    EXPECT_FALSE(QFileInfo::exists(umBackup + QStringLiteral("/0205261000a0205261010.mp3")));
    EXPECT_FALSE(QFileInfo::exists(umBackup + QStringLiteral("/0104261000a0104261010.mp3")));
    EXPECT_TRUE(relatos.logContem(QStringLiteral("link simbólico")));
    // An empty pattern counts every error entry, so no errors of any kind occurred.
    EXPECT_EQ(relatos.contaErros(QString()), 0);
}

namespace {

// A backup disk that answers only when the test lets it: every copy waits for `libera`.
class DiscoLento {
public:
    void ajusta(DependenciasMotor& d) {
        // Replaces the engine's copy function: records the name, wakes waiters, then blocks until
        // libera or the stop check, and only then copies.
        d.copiaParaBackup = [this](const QString& a, const QString& p,
                                   const std::function<bool()>& interrompe) {
            {
                std::unique_lock l(m_);
                copias_ << QFileInfo(a).fileName();
                cv_.notify_all();
                // Polled so that an engine that goes away is not held up by the test.
                while (!liberado_ && !interrompe())
                    cv_.wait_for(l, std::chrono::milliseconds(20));
            }
            return CopiaParaBackup(a, p, interrompe);
        };
    }
    void libera() {
        std::lock_guard l(m_);
        liberado_ = true;
        cv_.notify_all();
    }
    QStringList copias() {
        std::lock_guard l(m_);
        return copias_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool liberado_ = false;
    QStringList copias_;
};

class BackupMotorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    ConfiguracaoMotor config() {
        // A single station whose local and backup folders exist before the engine starts.
        Estacao e;
        e.Descricao = QStringLiteral("Um");
        e.Caminho = QStringLiteral("http://a/um");
        e.Local = pasta("Um");
        e.Backup = pasta("Um-backup");
        e.Bitrate = QStringLiteral("128");
        e.Samplerate = QStringLiteral("44100");
        e.Formato = QStringLiteral("MP3");
        QDir().mkpath(e.Local);
        QDir().mkpath(e.Backup);
        ConfiguracaoMotor c;
        c.cdsListaUrl = {e};
        c.pastaPrograma = QStringLiteral("/opt/audivane");
        c.iTempoGravar = 1;
        c.iTempoEspera2 = 20;
        c.iTempoEspera3 = 1;
        c.esperaBufferLimiteMs = 300;
        return c;
    }
    QString pasta(const char* nome) { return tmp.filePath(QString::fromUtf8(nome)); }
    // Every closed file of the station has a whole copy.
    bool tudoCopiado() {
        // A missing backup file reads as empty and fails the comparison, unless the local file is
        // empty too.
        for (const QString& n : finais(pasta("Um")))
            if (le(pasta("Um-backup") + QLatin1Char('/') + n) != le(pasta("Um") + QLatin1Char('/') + n))
                return false;
        return true;
    }

    QTemporaryDir tmp;
    FakeSom som;
};

} // namespace

TEST_F(BackupMotorTest, CatchUpRunsOldestFirstWithoutHoldingUpTheStartOrTheCuts) {
    const QDateTime agora(QDate(2026, 5, 4), QTime(10, 0, 0));
    const ConfiguracaoMotor c = config();
    // Left without a copy by the last run (the backup disk was away), in the retention period.
    grava(pasta("Um") + QStringLiteral("/0305262350a0405260000.mp3"), conteudo(5000, 1),
          agora.addSecs(-3600 * 10));
    // Four days old against ten hours: the older one must be copied first although its name sorts
    // later.
    grava(pasta("Um") + QStringLiteral("/3004262350a0105260000.mp3"), conteudo(5000, 2), agora.addDays(-4));
    DiscoLento disco;
    som.online("http://a/um", true);
    // Sixty simulated seconds per real second, starting at agora, with DiscoLento put in place of
    // the copy before the engine is made.
    Bancada b(c, som, 60.0, agora, [&](DependenciasMotor& d) { disco.ajusta(d); });
    // Joins the fake sound layer's threads before the engine is deleted, as Bancada's destructor
    // calls this before the delete.
    b.antesDeDestruir = [this] {
        som.junta();
    };
    // The catch-up has begun with the oldest file and the disk holds it there.
    ASSERT_TRUE(espera([&] { return !disco.copias().isEmpty(); }));
    EXPECT_EQ(disco.copias().first(), QStringLiteral("3004262350a0105260000.mp3"));

    // Meanwhile recording starts and files are cut.
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return b.motor->Gravando(); }));
    ASSERT_TRUE(espera([&] { return finais(pasta("Um")).size() >= 4; }, 20'000));
    // Four files were cut while the disk still holds the first catch-up copy: no further copy has
    // started.
    EXPECT_EQ(disco.copias().size(), 1);
    EXPECT_TRUE(b.motor->ocupado()); // copies are waiting

    disco.libera();
    ASSERT_TRUE(espera([&] { return tudoCopiado(); }, 20'000));
    const QStringList copias = disco.copias();
    ASSERT_GE(copias.size(), 4);
    // The two leftover files come first, oldest first, before the copies of the new cuts.
    EXPECT_EQ(copias.mid(0, 2), (QStringList{"3004262350a0105260000.mp3", "0305262350a0405260000.mp3"}));
    // The second click stops recording; the engine is not busy once every copy is done.
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }));
    EXPECT_TRUE(tudoCopiado());
}

TEST_F(BackupMotorTest, BackupFolderThatGoesAwayGetsItsCopiesAtTheFirstCutAfterItIsBack) {
    som.online("http://a/um", true);
    Bancada b(config(), som, 60.0); // one minute per real second
    b.antesDeDestruir = [this] {
        som.junta();
    };
    b.chama(&Motor::BDesativarClick);
    // Waits until at least one cut exists and is fully copied, so the later failures start from a
    // working backup.
    ASSERT_TRUE(espera([&] { return !finais(pasta("Um")).isEmpty() && tudoCopiado(); }, 10'000));

    // The backup disk goes away for two cuts.
    ASSERT_TRUE(QDir().rename(pasta("Um-backup"), pasta("Um-backup-fora")));
    const int antes = static_cast<int>(finais(pasta("Um")).size());
    // At least two more cuts made while the folder is away, each leaving a pending copy.
    ASSERT_TRUE(espera(
        [&] { return finais(pasta("Um")).size() >= antes + 2 && b.motor->copiasPendentes() >= 2; }, 20'000));
    const auto erros = b.copiaErros();
    int entradas = 0;
    for (const Erro& e : erros) {
        if (!e.descricao.startsWith(QStringLiteral("Erro ao copiar para o backup: ")))
            continue;
        ++entradas;
        // Each backup error entry goes to the Erro screen with the errno name and the backup
        // folder's path.
        EXPECT_EQ(e.tela, QStringLiteral("Erro"));
        EXPECT_EQ(e.tipo, QStringLiteral("ENOENT"));
        EXPECT_TRUE(e.descricao.contains(pasta("Um-backup")));
    }
    EXPECT_EQ(entradas, 1); // one entry while the folder is away, however many copies wait
    EXPECT_TRUE(b.logContem(QStringLiteral("nova tentativa no próximo corte")));
    EXPECT_FALSE(QFileInfo::exists(pasta("Um-backup"))); // the recorder never makes it

    // Back: the next cut makes every pending copy.
    ASSERT_TRUE(QDir().rename(pasta("Um-backup-fora"), pasta("Um-backup")));
    // With the folder back, the next cut copies every pending file.
    ASSERT_TRUE(espera([&] { return b.motor->copiasPendentes() == 0 && tudoCopiado(); }, 20'000));
    b.chama(&Motor::BDesativarClick);
    ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }));
    EXPECT_TRUE(tudoCopiado());
    EXPECT_EQ(b.motor->copiasPendentes(), 0);
}
