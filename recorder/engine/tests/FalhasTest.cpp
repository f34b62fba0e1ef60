/*
 * Checks that an exception thrown inside engine work is caught, logged with its type and leaves
 * recording running. The first test posts three jobs on a WorkQueue, two of them throwing, and
 * expects only the third to complete and the two failures to come back with their job names and
 * exception types. The second wraps FakeSom in SomComFalha, which makes one chosen call throw
 * once. It runs four cases in turn: the start of recording, a rotation, the dead-channel check,
 * and a call after the fake drops the channel. Each case must end in one logged error of that
 * type, a reconnection on a new handle and file, a further cut, and a clean stop.
 */
#include "Bancada.h"
#include "FakeSom.h"

#include "QtPrinters.h"
#include "common/ExceptionText.h"
#include "engine/WorkQueue.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

using namespace engine;

TEST(WorkQueue, AnExceptionEndsItsJobOnlyAndIsReportedWithTheJobsName) {
    std::mutex m;
    std::vector<std::pair<std::string, QString>> falhas;
    // The handler adds entries under m, and the test reads them under the same mutex after
    // waitIdle.
    WorkQueue fila([&](const std::string& trabalho, std::exception_ptr e) {
        std::lock_guard l(m);
        falhas.emplace_back(trabalho, common::describeException(e).type);
    });
    std::atomic<int> feitos{0};
    fila.post("rotacao", [] { throw std::runtime_error("disco"); });
    // A non-std exception is still caught; its type is described as "int".
    fila.post("queda", [] { throw 7; });
    fila.post("limpeza", [&] { ++feitos; });
    // Returns once all three jobs have ended, so the counter and the failure list are final.
    fila.waitIdle();
    EXPECT_EQ(feitos.load(), 1);
    std::lock_guard l(m);
    // The expected list is in posting order, and the job that did not throw is absent.
    EXPECT_EQ(falhas, (std::vector<std::pair<std::string, QString>>{{"rotacao", "std::runtime_error"},
                                                                    {"queda", "int"}}));
}

namespace {

// The scripted sound layer, with one call that throws once when the test arms it.
class SomComFalha final : public SoundLayer {
public:
    // Nenhuma means disarmed; each other value names the one forwarded call that may throw.
    enum class Chamada { Nenhuma, Volume, Encoder, Atividade };
    explicit SomComFalha(FakeSom& som) : som_(som) {}

    // A later arming replaces the earlier one; an armed call fires at most once.
    void arma(Chamada c, std::function<void()> lanca) {
        std::lock_guard l(m_);
        armada_ = c;
        lanca_ = std::move(lanca);
    }
    bool disparou() const {
        std::lock_guard l(m_);
        return disparou_;
    }

    // Calls not listed in Chamada go straight to FakeSom.
    audio::Handle openUrl(const std::string& url, audio::DownloadCallback cb, audio::CancelFlag c) override {
        return som_.openUrl(url, std::move(cb), std::move(c));
    }
    audio::Handle openHlsUrl(const std::string& url, audio::DownloadCallback cb,
                             audio::CancelFlag c) override {
        return som_.openHlsUrl(url, std::move(cb), std::move(c));
    }
    std::int64_t filePosition(audio::Handle h, audio::FilePosition w) const override {
        return som_.filePosition(h, w);
    }
    bool setVolume(audio::Handle h, float v) override {
        talvez(Chamada::Volume);
        return som_.setVolume(h, v);
    }
    bool setFreeCallback(audio::Handle h, audio::FreeCallback f) override {
        return som_.setFreeCallback(h, std::move(f));
    }
    bool play(audio::Handle h) override { return som_.play(h); }
    audio::Activity activity(audio::Handle h) const override {
        talvez(Chamada::Atividade);
        return som_.activity(h);
    }
    std::optional<audio::ChannelInfo> info(audio::Handle h) const override { return som_.info(h); }
    bool stop(audio::Handle h) override { return som_.stop(h); }
    bool freeChannel(audio::Handle h) override { return som_.freeChannel(h); }
    bool startEncoder(audio::Handle h, const std::string& linha, int taxa) override {
        talvez(Chamada::Encoder);
        return som_.startEncoder(h, linha, taxa);
    }
    bool stopEncoder(audio::Handle h) override { return som_.stopEncoder(h); }

private:
    // Disarms and sets disparou_ under the lock, so a concurrent call of the same kind passes
    // through. lanca runs after the lock is released, so m_ is not held while the exception
    // propagates.
    void talvez(Chamada c) const {
        std::function<void()> lanca;
        {
            std::lock_guard l(m_);
            if (armada_ != c)
                return;
            armada_ = Chamada::Nenhuma;
            disparou_ = true;
            lanca = lanca_;
        }
        lanca();
    }

    FakeSom& som_;
    mutable std::mutex m_;
    // Mutable because the const activity() must also disarm.
    mutable Chamada armada_ = Chamada::Nenhuma;
    mutable bool disparou_ = false;
    std::function<void()> lanca_;
};

} // namespace

TEST(FalhaInesperada, IsLoggedWithItsTypeAndTheStationIsReconnectedAsAfterADrop) {
    using C = SomComFalha::Chamada;
    // One way for the fault to arise, with the error entry it must produce.
    struct Caso {
        const char* nome;
        C chamada;
        std::function<void()> lanca;
        bool antesDoInicio; // armed before recording starts
        // What provokes it once recording runs (empty: a call the engine makes by itself).
        std::function<void(Bancada&, FakeSom&, audio::Handle)> provoca;
        QString tela, descricao, tipo;
    };
    // tela and tipo must match exactly; descricao only has to be a prefix of the logged
    // description.
    const std::vector<Caso> casos = {
        {"the start of recording (a worker job)",
         C::Volume,
         [] { throw std::runtime_error("volume recusado"); },
         true,
         {},
         "Audivane",
         "volume recusado",
         "std::runtime_error"},
        {"a rotation (a worker job)",
         C::Encoder,
         [] { throw 42; },
         false,
         {},
         "Erro",
         "Erro ao parar gravação da rádio: Um - ",
         "int"},
        {"the dead-channel check (a handler of the engine's thread)", C::Atividade,
         [] { throw std::logic_error("estado ilegível"); }, false,
         [](Bancada& b, FakeSom&, audio::Handle) { b.chama(&Motor::TimerVerificarGravacaoTimer); },
         "Audivane", "estado ilegível", "std::logic_error"},
        {"a callback of the sound layer's thread", C::Atividade, [] { throw std::out_of_range("canal"); },
         false, [](Bancada&, FakeSom& som, audio::Handle h) { som.derruba(h); }, "Audivane", "canal",
         "std::out_of_range"},
    };
    // Each case builds its own folder, fake and bench, so nothing carries over between cases.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        Estacao e;
        e.Descricao = QStringLiteral("Um");
        e.Caminho = QStringLiteral("http://a/um");
        e.Local = tmp.filePath(QStringLiteral("Um"));
        e.Bitrate = QStringLiteral("128");
        e.Samplerate = QStringLiteral("44100");
        e.Formato = QStringLiteral("MP3");
        QDir().mkpath(e.Local);
        ConfiguracaoMotor config;
        config.cdsListaUrl = {e};
        config.pastaPrograma = QStringLiteral("/opt/audivane");
        // Files are cut every minute, which at the bench's speed of 60 is about a real second.
        config.iTempoGravar = 1;
        config.iTempoEspera2 = 20;
        config.iTempoEspera3 = 1;
        config.esperaBufferLimiteMs = 300;

        FakeSom som;
        som.online("http://a/um", true);
        SomComFalha falha(som);
        Bancada b(config, falha, 60.0); // a minute is a real second, the reconnection half a second
        // Joins the threads FakeSom started for callbacks before the bench is destroyed.
        b.antesDeDestruir = [&som] {
            som.junta();
        };
        // Armed before the start, so the setVolume made while starting to record is the call that
        // throws.
        if (c.antesDoInicio)
            falha.arma(c.chamada, c.lanca);
        // This action toggles: here it starts recording, and at the end the same call stops it.
        b.chama(&Motor::BDesativarClick);
        ASSERT_TRUE(espera([&] { return b.motor->Gravando() && !b.motor->ocupado(); }));
        audio::Handle antes = 0;
        if (!c.antesDoInicio) {
            const auto r = b.motor->lista().entrada(0);
            ASSERT_TRUE(r && r->Conectado);
            // The handle from before the fault, so the reconnection can be recognised by a
            // different one.
            antes = r->HandleID;
            falha.arma(c.chamada, c.lanca);
            // Cases without provoca wait for the engine to make the armed call on its own, such as
            // the startEncoder of a rotation.
            if (c.provoca)
                c.provoca(b, som, antes);
        }
        ASSERT_TRUE(espera([&] { return falha.disparou(); }, 20'000));

        // One error-log entry of the exception, and the engine goes on.
        ASSERT_TRUE(espera(
            [&] {
                for (const Erro& x : b.copiaErros())
                    if (x.tipo == c.tipo)
                        return true;
                return false;
            },
            20'000));
        // Checks every entry of the thrown type: its screen, its description prefix, and that it
        // names no user.
        for (const Erro& x : b.copiaErros()) {
            if (x.tipo != c.tipo)
                continue;
            EXPECT_EQ(x.tela, c.tela);
            EXPECT_TRUE(x.descricao.startsWith(c.descricao)) << x.descricao.toStdString();
            EXPECT_TRUE(x.usuario.isEmpty());
        }
        // The station went offline and came back on a new channel with a new file.
        ASSERT_TRUE(espera(
            [&] {
                const auto r = b.motor->lista().entrada(0);
                // A new nonzero handle, an existing file and exactly one encoder running mean the
                // old channel's encoder is gone and the new one is recording.
                return r && r->Conectado && r->HandleID != 0 && r->HandleID != antes &&
                       QFileInfo::exists(r->Arquivo) && som.encodersRodando() == 1;
            },
            20'000));
        EXPECT_TRUE(b.logContem(QStringLiteral("Tentando Reconectar na Rádio: Um")));
        // And it keeps recording: the next cut comes.
        const auto feitos = finais(e.Local).size();
        ASSERT_TRUE(espera([&] { return finais(e.Local).size() > feitos; }, 20'000));
        b.chama(&Motor::BDesativarClick);
        ASSERT_TRUE(espera([&] { return !b.motor->ocupado(); }));
        // After the stop, no provisional file may remain in the station's folder.
        EXPECT_TRUE(provisorios(e.Local).isEmpty());
    }
}
