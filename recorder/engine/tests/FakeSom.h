#pragma once

// A scripted sound layer: stations are online or not by address, encoders write small files
// where their command line says, a stream given a format can be copied (small files too), and
// channels can be dropped as a server closing the stream or a network failure would. Callbacks run on threads
// of their own, as the real layer's do.

#include "engine/SoundLayer.h"

#include "audio/CommandLine.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

class FakeSom final : public engine::SoundLayer {
public:
    struct Canal {
        std::string url;
        audio::Activity atividade = audio::Activity::Paused;
        float volume = 1.0F;
        audio::DownloadCallback download;
        audio::FreeCallback liberado;
        QString arquivo; // encoder's output while running
        bool encoder = false;
        bool livre = false;
    };

    ~FakeSom() override {
        {
            std::lock_guard l(m_);
            travados_.clear();
        }
        cv_.notify_all();
        junta();
    }

    void online(const std::string& url, bool sim) {
        std::lock_guard l(m_);
        if (sim)
            online_.insert(url);
        else
            online_.erase(url);
    }
    // What the stream at url is, for copy mode (none: not known, every file encoded).
    void formato(const std::string& url, audio::StreamFormat f) {
        std::lock_guard l(m_);
        formatos_[url] = std::move(f);
    }
    void lento(const std::string& url) {
        std::lock_guard l(m_);
        lentos_.insert(url);
    }
    // A server that accepts and never answers: opens of url wait until solta(url), the open is
    // cancelled (unless surdo: a layer whose open had just ended when the cancel came) or the
    // fake goes, then fail.
    void trava(const std::string& url, bool surdo = false) {
        std::lock_guard l(m_);
        travados_.insert(url);
        if (surdo)
            surdos_.insert(url);
    }
    // Opens that ended because they were cancelled.
    int cancelados() const {
        std::lock_guard l(m_);
        return cancelados_;
    }
    void solta(const std::string& url) {
        {
            std::lock_guard l(m_);
            travados_.erase(url);
        }
        cv_.notify_all();
    }
    // Encoders fell behind: frames more of each channel's sound were dropped, all at once.
    void descarta(const std::vector<std::pair<audio::Handle, std::uint64_t>>& quedas) {
        std::lock_guard l(m_);
        for (const auto& [h, frames] : quedas)
            descartados_[h] += frames;
    }
    std::uint64_t droppedFrames(audio::Handle h) const override {
        std::lock_guard l(m_);
        const auto it = descartados_.find(h);
        return it == descartados_.end() ? 0 : it->second;
    }
    void soltaTodos() {
        {
            std::lock_guard l(m_);
            travados_.clear();
        }
        cv_.notify_all();
    }
    // Opens waiting in openUrl now, and the most there were at once.
    int abrindo() const {
        std::lock_guard l(m_);
        return abrindo_;
    }
    int maxAbrindo() const {
        std::lock_guard l(m_);
        return maxAbrindo_;
    }
    int aberturas(const std::string& url) const {
        std::lock_guard l(m_);
        const auto it = tentativas_.find(url);
        return it == tentativas_.end() ? 0 : it->second;
    }
    // Each stopEncoder waits (at most 10 s) until n of them are under way at once, as encoders
    // that work through a backlog would; the most there were at once is kept.
    void encodersJuntos(int n) {
        std::lock_guard l(m_);
        juntos_ = n;
        maxParando_ = 0;
    }
    int maxParando() const {
        std::lock_guard l(m_);
        return maxParando_;
    }

    // The server closed the stream: the encoder ends, the download ends, the channel is freed.
    void derruba(audio::Handle h) {
        audio::DownloadCallback d;
        audio::FreeCallback f;
        {
            std::lock_guard l(m_);
            auto& c = canais_.at(h);
            fechaEncoder(c);
            c.atividade = audio::Activity::Stopped;
            c.livre = true;
            d = c.download;
            f = c.liberado;
        }
        std::lock_guard l(tm_);
        threads_.emplace_back([d, f, h] {
            if (d)
                d(nullptr, 0);
            if (f)
                f(h);
        });
    }
    // The channel stops without any callback (found by the dead-channel check).
    void para(audio::Handle h) {
        std::lock_guard l(m_);
        canais_.at(h).atividade = audio::Activity::Stopped;
    }
    // A download ends (the network went away): the callback with length 0 only.
    void fimDownload(audio::Handle h) {
        audio::DownloadCallback d;
        {
            std::lock_guard l(m_);
            d = canais_.at(h).download;
        }
        std::lock_guard l(tm_);
        threads_.emplace_back([d] { d(nullptr, 0); });
    }
    void bloco(audio::Handle h, std::size_t n) {
        audio::DownloadCallback d;
        {
            std::lock_guard l(m_);
            d = canais_.at(h).download;
        }
        static const char dados[8192] = {};
        d(dados, n);
    }
    void junta() {
        std::vector<std::thread> t;
        {
            std::lock_guard l(tm_);
            t.swap(threads_);
        }
        for (auto& x : t)
            x.join();
    }

    Canal canal(audio::Handle h) const {
        std::lock_guard l(m_);
        return canais_.at(h);
    }
    std::vector<std::string> comandos() const {
        std::lock_guard l(m_);
        return comandos_;
    }
    std::vector<int> taxas() const {
        std::lock_guard l(m_);
        return taxas_;
    }
    // The files started as copies, in order.
    std::vector<QString> copias() const {
        std::lock_guard l(m_);
        return copias_;
    }
    // Encoders asked to write a file that existed already (must never happen).
    int sobrescritas() const {
        std::lock_guard l(m_);
        return sobrescritas_;
    }
    int encodersRodando() const {
        std::lock_guard l(m_);
        int n = 0;
        for (const auto& [h, c] : canais_)
            n += c.encoder ? 1 : 0;
        return n;
    }

    audio::Handle openUrl(const std::string& url, audio::DownloadCallback cb,
                          audio::CancelFlag cancel) override {
        std::unique_lock l(m_);
        ++tentativas_[url];
        if (travados_.count(url)) {
            maxAbrindo_ = std::max(maxAbrindo_, ++abrindo_);
            const bool ouve = cancel && surdos_.count(url) == 0;
            // The flag is set without notifying this fake: it is looked at every few ms.
            while (travados_.count(url) && !(ouve && cancel->load()))
                cv_.wait_for(l, std::chrono::milliseconds(5));
            if (travados_.count(url))
                ++cancelados_;
            --abrindo_;
            audio::setLastError(audio::ErrorTimeout);
            return 0;
        }
        if (!online_.count(url)) {
            audio::setLastError(audio::ErrorFileOpen);
            return 0;
        }
        const audio::Handle h = ++proximo_;
        Canal c;
        c.url = url;
        c.download = std::move(cb);
        canais_[h] = c;
        return h;
    }
    audio::Handle openHlsUrl(const std::string&, audio::DownloadCallback, audio::CancelFlag) override {
        audio::setLastError(audio::ErrorFileForm);
        return 0;
    }
    std::int64_t filePosition(audio::Handle h, audio::FilePosition w) const override {
        std::lock_guard l(m_);
        const bool lento = lentos_.count(canais_.at(h).url) > 0;
        switch (w) {
        case audio::FilePosition::End:
            return 1000;
        case audio::FilePosition::Download:
            return lento ? 100 : 800;
        case audio::FilePosition::Current:
            return 0;
        }
        return -1;
    }
    bool setVolume(audio::Handle h, float v) override {
        std::lock_guard l(m_);
        auto it = canais_.find(h);
        if (it == canais_.end())
            return false;
        it->second.volume = v;
        return true;
    }
    bool setFreeCallback(audio::Handle h, audio::FreeCallback f) override {
        std::lock_guard l(m_);
        canais_.at(h).liberado = std::move(f);
        return true;
    }
    bool play(audio::Handle h) override {
        std::lock_guard l(m_);
        auto& c = canais_.at(h);
        if (c.livre)
            return false;
        c.atividade = audio::Activity::Playing;
        return true;
    }
    audio::Activity activity(audio::Handle h) const override {
        std::lock_guard l(m_);
        auto it = canais_.find(h);
        return it == canais_.end() ? audio::Activity::Stopped : it->second.atividade;
    }
    std::optional<audio::ChannelInfo> info(audio::Handle h) const override {
        std::lock_guard l(m_);
        if (!canais_.count(h))
            return std::nullopt;
        return audio::ChannelInfo{48000, 2};
    }
    bool stop(audio::Handle h) override {
        std::lock_guard l(m_);
        canais_.at(h).atividade = audio::Activity::Stopped;
        return true;
    }
    bool freeChannel(audio::Handle h) override {
        audio::FreeCallback f;
        {
            std::lock_guard l(m_);
            auto& c = canais_.at(h);
            if (c.livre)
                return false;
            fechaEncoder(c);
            c.livre = true;
            c.atividade = audio::Activity::Stopped;
            f = c.liberado;
        }
        std::lock_guard l(tm_);
        threads_.emplace_back([f, h] {
            if (f)
                f(h);
        });
        return true;
    }
    bool startEncoder(audio::Handle h, const std::string& linha, int taxa) override {
        std::lock_guard l(m_);
        auto& c = canais_.at(h);
        comandos_.push_back(linha);
        taxas_.push_back(taxa);
        const auto args = audio::splitCommandLine(linha);
        if (c.livre || c.encoder || args.size() < 2) {
            audio::setLastError(args.size() < 2 ? audio::ErrorCreate : audio::ErrorHandle);
            return false;
        }
        return comecaArquivo(c, QString::fromStdString(args.back()), 'e');
    }
    std::optional<audio::StreamFormat> streamFormat(audio::Handle h) const override {
        std::lock_guard l(m_);
        const auto c = canais_.find(h);
        if (c == canais_.end())
            return std::nullopt;
        const auto f = formatos_.find(c->second.url);
        return f == formatos_.end() ? std::nullopt : std::optional(f->second);
    }
    // As an encoder's file, begun with 'c' instead of 'e'; stopEncoder ends it.
    bool startCopy(audio::Handle h, const std::string& path, const audio::CopyTags&) override {
        std::lock_guard l(m_);
        auto& c = canais_.at(h);
        const QString saida = QString::fromStdString(path);
        copias_.push_back(saida);
        if (c.livre || c.encoder || !formatos_.count(c.url)) {
            audio::setLastError(audio::ErrorHandle);
            return false;
        }
        return comecaArquivo(c, saida, 'c');
    }
    bool stopEncoder(audio::Handle h) override {
        std::unique_lock l(m_);
        auto it = canais_.find(h);
        if (it == canais_.end() || !it->second.encoder)
            return false;
        if (juntos_ > 0) {
            maxParando_ = std::max(maxParando_, ++parando_);
            cv_.notify_all();
            cv_.wait_for(l, std::chrono::seconds(10),
                         [&] { return parando_ >= juntos_ || maxParando_ >= juntos_; });
            --parando_;
            it = canais_.find(h);
        }
        fechaEncoder(it->second);
        return true;
    }

private:
    // The file an encoder or a copy writes, begun with 4 KiB of `marca`; under m_.
    bool comecaArquivo(Canal& c, const QString& saida, char marca) {
        if (QFileInfo::exists(saida))
            ++sobrescritas_;
        QFile f(saida);
        if (!f.open(QIODevice::WriteOnly)) {
            audio::setLastError(audio::ErrorCreate);
            return false;
        }
        f.write(QByteArray(4096, marca));
        c.arquivo = saida;
        c.encoder = true;
        return true;
    }

    static void fechaEncoder(Canal& c) {
        if (!c.encoder)
            return;
        QFile f(c.arquivo);
        if (f.open(QIODevice::Append))
            f.write(QByteArray(1000, 'f'));
        c.encoder = false;
    }

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::set<std::string> travados_;
    std::set<std::string> surdos_;
    int cancelados_ = 0;
    std::map<std::string, int> tentativas_;
    std::map<audio::Handle, std::uint64_t> descartados_;
    int abrindo_ = 0;
    int maxAbrindo_ = 0;
    int juntos_ = 0;
    int parando_ = 0;
    int maxParando_ = 0;
    std::map<audio::Handle, Canal> canais_;
    std::set<std::string> online_;
    std::set<std::string> lentos_;
    std::vector<std::string> comandos_;
    std::vector<int> taxas_;
    std::map<std::string, audio::StreamFormat> formatos_;
    std::vector<QString> copias_;
    int sobrescritas_ = 0;
    audio::Handle proximo_ = 100;
    std::mutex tm_;
    std::vector<std::thread> threads_;
};
