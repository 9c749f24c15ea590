// URL streams: a download thread (libcurl) fills a network buffer, stripping
// ICY metadata on the way; a decode thread turns the bytes into float frames
// ahead of time. The mixing thread only copies decoded frames and never waits
// for the network. MIDI, known by its name or first bytes, is fetched whole
// and played from memory.
#include <curl/curl.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/EngineState.h"
#include "audio/FfmpegDecoder.h"
#include "audio/FileTags.h"
#include "audio/IcyDemuxer.h"
#include "audio/ReplyHeaders.h"
#include "audio/MidiStream.h"
#include "audio/NetworkBuffer.h"
#include "audio/Syncs.h"
#include "audio/UrlDownload.h"

namespace audio {
namespace {

// Frames the decode thread asks for on each pass. It also waits until the ring has this much free
// room, so every chunk fits.
constexpr int kDecodeChunkFrames = 4096;
// Byte window handed to each NetworkBuffer along with its keep-all flag.
constexpr std::size_t kLiveWindowBytes = 256 * 1024;
// Size of the read buffer given to FFmpeg's custom I/O context; the destructor frees it through
// avio->buffer.
constexpr int kAvioBufferBytes = 32 * 1024;

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix fails before strncasecmp reads past its end.
    const std::size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// The path of an http(s) URL, without its query or fragment.
std::string UrlPath(const std::string& url)
{
    const std::size_t host = url.find("://");
    const std::size_t start = url.find('/', host == std::string::npos ? 0 : host + 3);
    if (start == std::string::npos)
        return {};
    // When there is no '?' or '#', find_first_of returns npos, the length becomes huge, and substr
    // takes the rest of the string.
    return url.substr(start, url.find_first_of("?#", start) - start);
}

// MIDI plays from memory: the whole file is fetched first.
Handle MidiStreamCreateUrl(const std::string& url, std::uint32_t flags)
{
    std::string body;
    // The download is capped at kMidiMaxBytes; the error is stored with SetError, and 0 means no
    // handle.
    if (const int error = DownloadWhole(url, kMidiMaxBytes, &body); error != 0) {
        SetError(error);
        return 0;
    }
    return MidiStreamCreateBytes(std::move(body), flags, true);
}

class UrlSource : public StreamSource {
public:
    UrlSource(std::string address, std::uint32_t creationFlags) : url(std::move(address)), flags(creationFlags)
    {
        // Network settings are copied once here, so later changes apply only to streams created
        // afterwards. Only the user agent string needs the engine mutex.
        timeoutMs = g_audio.netTimeoutMs.load();
        prebufferPercent = g_audio.netPrebufferPercent.load();
        bufferMs = g_audio.netBufferMs.load();
        maxRedirects = g_audio.netMaxRedirects.load();
        std::lock_guard<std::mutex> lock(g_audio.mutex);
        agent = g_audio.userAgent;
    }

    ~UrlSource() override
    {
        // Shutdown joins both threads first, so nothing still reads through the decoder or the I/O
        // context when they are freed below.
        Shutdown();
        decoder.reset();  // before the byte stream it reads
        if (avio) {
            // FFmpeg may replace the I/O buffer, so it is freed through avio->buffer rather than
            // through the pointer first allocated.
            av_freep(&avio->buffer);
            avio_context_free(&avio);
        }
    }

    // Connects and reads the reply's headers. Returns 0 or an error code.
    int Connect()
    {
        // The download thread starts at once, and this thread waits on infoChanged until BeginBody
        // sets bodyStarted or EndDownload sets downloadEnded.
        download = std::thread([this] { DownloadLoop(); });
        std::unique_lock<std::mutex> lock(infoMutex);
        // The wait runs 500 ms past the connect time-out given to curl, so a connect failure
        // reported by curl usually arrives first, with its own error.
        const bool ready = infoChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs + 500),
                                                [&] { return bodyStarted || downloadEnded; });
        if (!ready)
            return kErrTimeout;
        // The download ended before any body arrived: report its error, or kErrFileOpen when it
        // recorded none.
        if (!bodyStarted)
            return downloadError != 0 ? downloadError : kErrFileOpen;
        return 0;
    }

    int OpenDecoder()
    {
        // Seekable reads contentLength and icyReply, so this must run after Connect has seen the
        // body start.
        const bool seekable = Seekable();
        // FFmpeg pulls bytes through AvioRead from the network buffer. Write flag 0 makes the
        // context read-only, and the seek callback is installed only for seekable streams.
        avio = avio_alloc_context(static_cast<unsigned char*>(av_malloc(kAvioBufferBytes)), kAvioBufferBytes, 0, this,
                                  &UrlSource::AvioRead, nullptr, seekable ? &UrlSource::AvioSeek : nullptr);
        if (!avio)
            return kErrMemory;
        avio->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
        decoder = std::make_unique<FfmpegDecoder>();
        decoder->SetQuickProbe(true);
        decoder->SetFoldToStereo(true);
        int error = decoder->Open(url, avio);
        // A read that timed out surfaces from FFmpeg as an open failure, so it is reported as
        // kErrTimeout instead.
        if (error != 0 && readTimedOut)
            error = kErrTimeout;
        if (error != 0) {
            std::lock_guard<std::mutex> lock(infoMutex);
            if (downloadError != 0)
                error = downloadError;  // the connection broke: say so, not "bad format"
        }
        if (error != 0)
            return error;
        sampleRate = decoder->sampleRate();
        channels = decoder->channels();
        layoutMask = decoder->layoutMask();
        fileChannels = decoder->fileChannels();
        // Ring capacity in frames, never below 500 ms: bufferMs 10000 at 44100 Hz gives 441000
        // frames, and pcm holds that many frames times the channel count in floats.
        capacityFrames = static_cast<std::size_t>(std::max(500, bufferMs)) * static_cast<std::size_t>(sampleRate) / 1000;
        pcm.assign(capacityFrames * static_cast<std::size_t>(channels), 0.0f);
        return 0;
    }

    // After Connect: whether the body starts like a MIDI file.
    bool StartsAsMidi() const
    {
        // Head waits up to timeoutMs for the first kMidiMagicBytes bytes of the body.
        const std::string head = network->Head(kMidiMagicBytes, timeoutMs);
        return HasMidiMagic(head.data(), head.size());
    }

    // Must follow a successful OpenDecoder, because DecodeLoop sizes its chunk from channels and
    // writes into pcm.
    void StartDecoding() { decodeThread = std::thread([this] { DecodeLoop(); }); }

    int Read(float* out, int frames) override
    {
        std::lock_guard<std::mutex> lock(pcmMutex);
        // While buffering, nothing plays until the ring holds prebufferPercent of its capacity, or
        // decoding is done. For example, 441000 frames at 50% needs 220500. Even at 0%, at least
        // one frame is needed.
        if (buffering) {
            const auto needed = capacityFrames * static_cast<std::size_t>(prebufferPercent) / 100;
            if (pcmFrames < std::max<std::size_t>(needed, 1) && !decodeDone)
                return 0;
            buffering = false;
        }
        // Returns 0 (silence) while filling, -1 at the end once decodeDone is set and the ring is
        // empty, and otherwise the number of frames copied.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(frames), pcmFrames);
        if (n == 0) {
            if (decodeDone)
                return -1;
            buffering = true;  // ran dry: fill up again before going on
            return 0;
        }
        const auto c = static_cast<std::size_t>(channels);
        // The copy runs in at most two pieces, split where the ring wraps. With capacity 1000 and
        // start 900, 300 frames copy 100, then 200 from index 0.
        for (std::size_t done = 0; done < n;) {
            const std::size_t run = std::min(n - done, capacityFrames - pcmStart);
            std::memcpy(out + done * c, &pcm[pcmStart * c], run * c * sizeof(float));
            pcmStart = (pcmStart + run) % capacityFrames;
            done += run;
        }
        pcmFrames -= n;
        position += static_cast<std::int64_t>(n);
        // Reading frees room in the ring, which can wake DecodeLoop while it waits for a chunk's
        // worth of space.
        pcmChanged.notify_all();
        return static_cast<int>(n);
    }

    bool Seek(std::int64_t frame, bool) override
    {
        // Live replies and kStreamBlock streams cannot seek. The second parameter is ignored.
        if (!Seekable()) {
            SetError(kErrNotFile);
            return false;
        }
        std::lock_guard<std::mutex> lock(pcmMutex);
        // The new generation makes DecodeLoop discard any chunk it is decoding from the old
        // position. The ring is emptied, and buffering makes Read refill from the target before it
        // plays again.
        ++seekGeneration;
        seekTarget = frame;
        pcmStart = 0;
        pcmFrames = 0;
        position = frame;
        decodeDone = false;
        buffering = true;
        pcmChanged.notify_all();
        return true;
    }

    // Live streams report length 0; the rest use the decoder's length.
    std::int64_t LengthFrames() const override { return Live() ? 0 : decoder->LengthFrames(); }

    std::int64_t PositionFrames() const override
    {
        std::lock_guard<std::mutex> lock(pcmMutex);
        return position;
    }

    std::string Tags(int type) const override
    {
        std::lock_guard<std::mutex> lock(infoMutex);
        switch (type) {
        case kTagHttp:
        case kTagIcy: {
            // Raw header lines are returned only for the matching type: kTagIcy for an ICY reply,
            // kTagHttp otherwise. Each line ends in a NUL, and one more NUL ends the block.
            if ((type == kTagIcy) != icyReply || headerLines.empty())
                return {};
            std::string block;
            for (const auto& line : headerLines)
                block += line + '\0';
            return block + '\0';
        }
        case kTagMeta: return metadata;
        case kTagId3v2: {
            const std::string head = network->Bytes(0, 10);
            // The 10-byte ID3v2 header gives the tag size, and that many bytes from the start are
            // returned; a short read returns nothing.
            const std::size_t size = head.size() == 10 ? Id3v2TagSize(reinterpret_cast<const unsigned char*>(head.data()), 10) : 0;
            return size ? network->Bytes(0, size) : std::string();
        }
        case kTagId3: {
            const std::int64_t total = network->TotalBytes();
            // An ID3v1 tag is the last 128 bytes of the file and starts with "TAG". Finding it
            // needs a known total of at least 128 bytes.
            const std::string block = total >= 128 ? network->Bytes(total - 128, 128) : std::string();
            return block.compare(0, 3, "TAG") == 0 ? block : std::string();
        }
        default: return {};
        }
    }

    bool DownloadComplete() const override
    {
        // The download counts as complete only when the buffer is finished and its total byte
        // count is not negative.
        return network && network->Finished() && network->TotalBytes() >= 0;
    }

    float BitrateKbps() const override
    {
        {
            std::lock_guard<std::mutex> lock(infoMutex);
            // A bitrate from the reply headers takes precedence over the decoder's figure.
            if (headerBitrate > 0)
                return static_cast<float>(headerBitrate);
        }
        return decoder ? decoder->BitrateKbps() : 0.0f;
    }

    void Shutdown() override
    {
        // The atomic flag is set first, so OnProgress aborts curl and BeginBody refuses a body
        // that starts from now on.
        shuttingDown = true;
        {
            std::lock_guard<std::mutex> lock(pcmMutex);
            // Setting stopping wakes DecodeLoop and makes it return.
            stopping = true;
            pcmChanged.notify_all();
        }
        {
            // Under infoMutex: a body that starts now sees shuttingDown instead.
            std::lock_guard<std::mutex> lock(infoMutex);
            // The buffer is aborted before the threads that read from and write to it are joined.
            if (network)
                network->Abort();
        }
        if (decodeThread.joinable())
            decodeThread.join();
        if (download.joinable())
            download.join();
    }

    std::string url;
    std::uint32_t flags;
    // Channel handle, set only after AddChannel succeeds. While it is 0, the download thread skips
    // firing syncs.
    std::atomic<Handle> owner{0};
    std::unique_ptr<NetworkBuffer> network;

private:
    bool Live() const
    {
        std::lock_guard<std::mutex> lock(infoMutex);
        // A stream is live when the reply is ICY or its length is unknown; contentLength stays -1
        // until BeginBody sets it.
        return icyReply || contentLength < 0;
    }
    bool Seekable() const override { return !(flags & kStreamBlock) && !Live(); }

    // ---- download thread ----

    void DownloadLoop()
    {
        CURL* curl = curl_easy_init();
        if (!curl) {
            EndDownload(kErrMemory, false);
            return;
        }
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(maxRedirects));
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // Only the connect has a time-out, because a live stream can run indefinitely; stalls are
        // caught by OnProgress instead.
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Shoutcast's "ICY 200 OK" reply reaches us as HTTP/0.9: its headers
        // arrive with the body and are parsed here.
        curl_easy_setopt(curl, CURLOPT_HTTP09_ALLOWED, 1L);
        // Asks the server to interleave ICY metadata blocks in the body; IcyDemuxer strips them
        // out below.
        curl_slist* headers = curl_slist_append(nullptr, "Icy-MetaData: 1");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &UrlSource::OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &UrlSource::OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        // With progress on, curl calls OnProgress regularly, and that is how shutdown and stalls
        // end the transfer.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &UrlSource::OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        lastData = std::chrono::steady_clock::now();
        curlHandle = curl;

        const CURLcode result = curl_easy_perform(curl);
        int error = 0;
        // The callback flags are checked before curl's result, because a transfer aborted from a
        // callback gives curl only a generic abort or write error.
        if (stalled)
            error = kErrTimeout;
        else if (notHttp)
            error = kErrFileForm;
        else if (httpFailed)
            error = kErrFileOpen;
        else if (result != CURLE_OK)
            error = CurlErrorCode(result);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        // complete means curl finished the transfer on its own.
        EndDownload(error, result == CURLE_OK);
    }

    void EndDownload(int error, bool complete)
    {
        // network is still null when the body never started, for example after a failed connect.
        if (network)
            network->Finish(complete && error == 0, contentLength);
        {
            std::lock_guard<std::mutex> lock(infoMutex);
            downloadEnded = true;
            downloadError = error;
        }
        infoChanged.notify_all();
        const Handle h = owner.load();
        // The download sync fires only after a complete transfer with no error, and only once the
        // stream has a handle.
        if (complete && error == 0 && h != 0)
            FireSyncs(h, kSyncDownload, 0);
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
    {
        static_cast<UrlSource*>(user)->HeaderLine(std::string(data, size * count));
        return size * count;
    }

    void HeaderLine(std::string line)
    {
        std::lock_guard<std::mutex> lock(infoMutex);
        // Parsing a line can update the header lines, the ICY flag, the metadata interval and the
        // bitrate, all under infoMutex.
        AddReplyHeaderLine(std::move(line), {headerLines, icyReply, metaInt, headerBitrate});
    }

    // HTTP/0.9 replies: collects the ICY header block at the start of the
    // body. Returns the bytes left over for the body, or false for a reply
    // that is neither HTTP nor ICY.
    bool TakeIcyHeaders(const char*& data, std::size_t& bytes)
    {
        // Bytes accumulate in icyHead across calls until ScanIcyHead finds the end of the header
        // block.
        icyHead.append(data, bytes);
        std::vector<std::string> lines;
        std::size_t bodyAt = 0;
        switch (ScanIcyHead(icyHead, lines, bodyAt)) {
        case IcyHeadScan::NotIcy:
            notHttp = true;
            return false;
        case IcyHeadScan::NeedMore:
            // No body bytes yet. The caller still reports every received byte as taken, so curl
            // goes on.
            bytes = 0;
            return true;
        case IcyHeadScan::Complete:
            break;
        }
        for (std::string& line : lines)
            HeaderLine(std::move(line));
        icyHeadDone = true;
        // The leftover body bytes are kept in a member because data points into them after this
        // returns.
        restOfHead = icyHead.substr(bodyAt);
        data = restOfHead.data();
        bytes = restOfHead.size();
        return true;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* self = static_cast<UrlSource*>(user);
        const std::size_t received = size * count;
        std::size_t bytes = received;
        self->lastData = std::chrono::steady_clock::now();
        // The first body call with status 0 (an HTTP/0.9 reply) must strip the ICY headers first;
        // BeginBody then checks the reply.
        if (!self->bodyStarted) {
            long status = 0;
            curl_easy_getinfo(self->curlHandle, CURLINFO_RESPONSE_CODE, &status);
            if (status == 0 && !self->icyHeadDone) {
                const char* rest = data;
                if (!self->TakeIcyHeaders(rest, bytes))
                    return 0;
                // Still inside the header block: accept the bytes and wait for more.
                if (!self->icyHeadDone)
                    return received;
                data = const_cast<char*>(rest);
            }
            if (!self->BeginBody())
                return 0;
            // This callback held only headers.
            if (bytes == 0)
                return received;
        }
        std::vector<std::string> blocks;
        self->audioScratch.clear();
        // The demuxer separates audio bytes from metadata blocks, and only the audio reaches the
        // network buffer. A failed append returns 0, which ends the transfer.
        self->icy.Feed(data, bytes, &self->audioScratch, &blocks);
        for (auto& text : blocks)
            self->OnMetadata(text);
        if (!self->audioScratch.empty() && !self->network->Append(self->audioScratch.data(), self->audioScratch.size()))
            return 0;
        // curl must get back the received count, not the audio count, or it treats the call as a
        // write error.
        return received;
    }

    // The final reply's body begins: check its status and set up the buffer.
    bool BeginBody()
    {
        long status = 0;
        curl_easy_getinfo(curlHandle, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t length = -1;
        curl_easy_getinfo(curlHandle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        {
            std::lock_guard<std::mutex> lock(infoMutex);
            if (shuttingDown)
                return false;
            // Status 0 with no ICY headers is a reply that is neither HTTP nor ICY.
            if (status >= 400 || (status == 0 && !icyReply)) {
                httpFailed = true;
                return false;
            }
            // ICY replies, and replies with interleaved metadata, are treated as live with an
            // unknown length.
            contentLength = icyReply || metaInt > 0 ? -1 : static_cast<std::int64_t>(length);
            icy = IcyDemuxer(metaInt);
            // Only finite downloads without kStreamBlock keep every byte; all other streams are
            // limited by the window size.
            const bool keepAll = !(flags & kStreamBlock) && contentLength >= 0;
            network = std::make_unique<NetworkBuffer>(keepAll, kLiveWindowBytes);
            bodyStarted = true;
        }
        infoChanged.notify_all();
        return true;
    }

    void OnMetadata(const std::string& text)
    {
        {
            std::lock_guard<std::mutex> lock(infoMutex);
            // A repeated identical title fires no sync.
            if (text == metadata)
                return;
            metadata = text;
        }
        if (const Handle h = owner.load())
            FireSyncs(h, kSyncMeta, 0);
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<UrlSource*>(user);
        if (self->shuttingDown)
            return 1;
        // OnBody writes lastData on this same download thread, so no lock is needed.
        if (std::chrono::steady_clock::now() - self->lastData > std::chrono::milliseconds(self->timeoutMs)) {
            // Connected but nothing arrives: a stalled server.
            self->stalled = true;
            return 1;
        }
        return 0;
    }

    // ---- decode thread ----

    static int AvioRead(void* opaque, std::uint8_t* buf, int size)
    {
        auto* self = static_cast<UrlSource*>(opaque);
        // Read's results are mapped as follows: a positive count passes through, 0 is end of
        // stream, -2 is a time-out, and other negatives become AVERROR_EXIT.
        const int n = self->network->Read(reinterpret_cast<char*>(buf), size, self->timeoutMs);
        if (n > 0)
            return n;
        if (n == 0)
            return AVERROR_EOF;
        if (n == -2) {
            self->readTimedOut = true;
            return AVERROR(ETIMEDOUT);
        }
        return AVERROR_EXIT;
    }

    static std::int64_t AvioSeek(void* opaque, std::int64_t offset, int whence)
    {
        auto* self = static_cast<UrlSource*>(opaque);
        const std::int64_t total = self->contentLength;
        // AVSEEK_FORCE is a hint bit and is stripped before whence is compared.
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE)
            return total >= 0 ? total : -1;
        std::int64_t target = offset;
        if (whence == SEEK_CUR)
            target += self->network->Position();
        else if (whence == SEEK_END)
            target = total >= 0 ? total + offset : -1;
        if (target < 0)
            return -1;
        // FFmpeg expects the new absolute offset, or -1 on failure.
        return self->network->SeekTo(target, self->timeoutMs) ? target : -1;
    }

    void DecodeLoop()
    {
        std::vector<float> chunk(static_cast<std::size_t>(kDecodeChunkFrames * channels));
        const auto c = static_cast<std::size_t>(channels);
        while (true) {
            std::uint64_t generation = 0;
            std::int64_t seekTo = -1;
            {
                std::unique_lock<std::mutex> lock(pcmMutex);
                // Wakes for shutdown, for a pending seek, or for room for a whole chunk while
                // decoding is not done.
                pcmChanged.wait(lock, [&] {
                    return stopping || seekTarget >= 0 ||
                           (!decodeDone && capacityFrames - pcmFrames >= static_cast<std::size_t>(kDecodeChunkFrames));
                });
                if (stopping)
                    return;
                // The generation is captured before unlocking, so a Seek that arrives during the
                // decode is detected afterwards.
                generation = seekGeneration;
                seekTo = seekTarget;
                seekTarget = -1;
            }
            // A failed seek marks the end, so Read returns -1 once the ring is empty.
            if (seekTo >= 0 && !decoder->Seek(seekTo)) {
                std::lock_guard<std::mutex> lock(pcmMutex);
                decodeDone = true;
                continue;
            }
            // Decoding runs without the lock, so Read never waits on the decoder.
            const int n = decoder->Read(chunk.data(), kDecodeChunkFrames);
            std::lock_guard<std::mutex> lock(pcmMutex);
            if (generation != seekGeneration)
                continue;  // a seek came in meanwhile: this audio is stale
            if (n < 0) {
                // A negative read means the end or an error.
                decodeDone = true;
                continue;
            }
            // Appends at the ring's tail, wrapping the same way Read does. The chunk fits because
            // the wait ensured room for a full chunk.
            for (std::size_t done = 0; done < static_cast<std::size_t>(n);) {
                const std::size_t end = (pcmStart + pcmFrames) % capacityFrames;
                const std::size_t run = std::min(static_cast<std::size_t>(n) - done, capacityFrames - end);
                std::memcpy(&pcm[end * c], chunk.data() + done * c, run * c * sizeof(float));
                pcmFrames += run;
                done += run;
            }
        }
    }

    // Defaults only; the constructor overwrites them from the engine settings.
    int timeoutMs = 30000;
    int prebufferPercent = 50;
    int bufferMs = 10000;
    int maxRedirects = 10;
    std::string agent;

    std::thread download;
    std::thread decodeThread;
    // Set before perform, so the callbacks can query the reply code.
    CURL* curlHandle = nullptr;
    // Time the last body bytes arrived; OnProgress compares it against timeoutMs.
    std::chrono::steady_clock::time_point lastData;
    std::atomic<bool> stalled{false};
    std::atomic<bool> shuttingDown{false};
    std::atomic<bool> readTimedOut{false};
    // Set by callbacks on the download thread and read there after perform returns.
    bool httpFailed = false;
    bool notHttp = false;
    bool icyHeadDone = false;
    // Raw bytes of the ICY header block; restOfHead then holds the body bytes that followed it.
    std::string icyHead;
    std::string restOfHead;
    IcyDemuxer icy;
    std::string audioScratch;

    // infoMutex guards the reply headers, metadata, contentLength and the flags Connect waits on;
    // infoChanged signals bodyStarted and downloadEnded.
    mutable std::mutex infoMutex;
    std::condition_variable infoChanged;
    std::vector<std::string> headerLines;
    bool icyReply = false;
    std::size_t metaInt = 0;
    int headerBitrate = 0;
    std::int64_t contentLength = -1;
    std::string metadata;
    bool bodyStarted = false;
    bool downloadEnded = false;
    int downloadError = 0;

    std::unique_ptr<FfmpegDecoder> decoder;
    AVIOContext* avio = nullptr;

    // pcmMutex guards the ring and the seek and playback state shared by Read and DecodeLoop.
    mutable std::mutex pcmMutex;
    std::condition_variable pcmChanged;
    std::vector<float> pcm;
    std::size_t capacityFrames = 0;
    // pcmStart indexes the oldest frame, and pcmFrames counts the held frames; the rest of the
    // ring is free.
    std::size_t pcmStart = 0;
    std::size_t pcmFrames = 0;
    // Frames handed out by Read, counted from the last seek target.
    std::int64_t position = 0;
    std::uint64_t seekGeneration = 0;
    // -1 means no seek is pending.
    std::int64_t seekTarget = -1;
    bool decodeDone = false;
    // Starts as true, so playback begins only after the prebuffer fills.
    bool buffering = true;
    bool stopping = false;
};

}  // namespace

Handle StreamCreateUrl(const std::string& url, std::uint32_t flags)
{
    if (!AudioIsInitialized()) {
        SetError(kErrInit);
        return 0;
    }
    // Only http and https URLs are accepted, matched without regard to case.
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) {
        SetError(kErrFileOpen);
        return 0;
    }
    static std::once_flag curlReady;
    // curl_global_init runs once per process, before the first transfer.
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    // A MIDI extension in the path skips streaming and goes straight to a whole download.
    if (HasMidiExtension(UrlPath(url)))
        return MidiStreamCreateUrl(url, flags);

    auto source = std::make_unique<UrlSource>(url, flags);
    int error = source->Connect();
    // A body that starts with MIDI magic is also fetched whole, and this connection is torn down
    // first.
    if (error == 0 && source->StartsAsMidi()) {
        source.reset();  // the stream is dropped; the file comes again whole
        return MidiStreamCreateUrl(url, flags);
    }
    if (error == 0)
        error = source->OpenDecoder();
    if (error != 0) {
        source.reset();  // stops the download thread
        SetError(error);
        return 0;
    }
    UrlSource* raw = source.get();
    raw->StartDecoding();
    // AddChannel takes ownership, so raw stays usable only while the channel holds the source.
    const Handle h = AddChannel(std::move(source), flags);
    if (h == 0)
        return 0;
    // The handle is set last, so syncs fire only once the stream has one.
    raw->owner = h;
    return h;
}

}  // namespace audio
