/*
 * Implements a ScreenReaderEngine that turns each speak, stop and braille call into one escaped
 * text line, appended to a log file or to standard output. Every line goes through
 * AppendCaptureLine, which opens and closes the file on each call. The engine therefore holds no
 * handle and has nothing to unload.
 */
#include "speech/CaptureEngine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

int OpenCaptureLog(const std::string& path)
{
    // Creates a missing log with mode 0644; O_CLOEXEC keeps the descriptor out of child processes.
    return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

struct CaptureEngine : ScreenReaderEngine {
    explicit CaptureEngine(std::string path) : ScreenReaderEngine("Capture"), logPath(std::move(path)) {}

    bool IsRunning() override
    {
        // Standard output always counts as running. Otherwise the engine is running when the log
        // can be opened, and opening it also creates it.
        if (logPath == "-")
            return true;
        const int fd = OpenCaptureLog(logPath);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }
    bool Speak(const std::string& text, bool interrupt) override
    {
        return WriteLine(std::string("SPEAK ") + (interrupt ? "1 " : "0 ") + EscapeCaptureText(text));
    }
    bool StopOutput() override { return WriteLine("STOP"); }
    bool Braille(const std::string& text) override
    {
        return WriteLine("BRAILLE " + EscapeCaptureText(text));
    }
    void Unload() override {}

    bool WriteLine(std::string line) const { return AppendCaptureLine(logPath, std::move(line)); }

    std::string logPath;
};

}  // namespace

std::unique_ptr<ScreenReaderEngine> MakeCaptureEngine(const std::string& logPath)
{
    return std::make_unique<CaptureEngine>(logPath);
}

std::string EscapeCaptureText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Doubling backslashes keeps a real line break apart from a typed backslash followed by n:
        // the first becomes \n, the second \\n.
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// Opened per line in append mode, so a reader may truncate or remove the
// file between calls, and each line lands whole with one write.
bool AppendCaptureLine(const std::string& logPath, std::string line)
{
    line += '\n';
    if (logPath == "-") {
        const bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
        // True only when the whole line was buffered and the flush succeeded.
        return std::fflush(stdout) == 0 && written;
    }
    const int fd = OpenCaptureLog(logPath);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    // Loops over partial writes and retries a write interrupted by a signal. Any other error, or a
    // zero-byte write, stops the loop, and the result is then false.
    while (done < line.size()) {
        const ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return done == line.size();
}

void CaptureMessageBox(const std::string& caption, const std::string& text)
{
    const char* path = std::getenv("CORVANE_SPEECH_LOG");
    // Nothing is written when the variable is unset or empty, and a failed write is ignored.
    if (path && *path)
        AppendCaptureLine(path, "BOX " + EscapeCaptureText(caption) + ": " + EscapeCaptureText(text));
}
