#include "speech/SpeechDispatcherLink.h"

#include "speech/PipeSignalGuard.h"

#include "platform/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <libspeechd.h>

namespace {

SPDConnection* Connection(const SpeechDispatcherLink& link)
{
    return static_cast<SPDConnection*>(link.connection);
}

// Runs a request on the open connection; a failure may mean the service
// restarted, so the connection is dropped and the request tried once more
// on a new one.
bool WithConnection(SpeechDispatcherLink& link, const std::function<bool(SPDConnection*)>& request)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!OpenSpeechLink(link))
            return false;
        PipeSignalGuard guard;
        if (request(Connection(link)))
            return true;
        CloseSpeechLink(link);
    }
    return false;
}

// Where the service listens: its Unix socket, or empty for an address that
// cannot be checked without connecting (a network one).
std::string SocketPath()
{
    const char* address = std::getenv("SPEECHD_ADDRESS");
    if (address && *address) {
        const std::string a = address;
        if (a.rfind("unix_socket:", 0) == 0)
            return a.substr(12);
        if (a != "unix_socket")
            return {};
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/')
        return std::string(runtime) + "/speech-dispatcher/speechd.sock";
    return HomeDir() + "/.cache/speech-dispatcher/speechd.sock";
}

bool SocketExists(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The library starts the service only for the default address, and only
// when the service program is there.
bool CanStartService()
{
    const char* address = std::getenv("SPEECHD_ADDRESS");
    return !(address && *address) && access("/usr/bin/speech-dispatcher", X_OK) == 0;
}

constexpr std::chrono::seconds kFirstBackoff{60};
constexpr std::chrono::seconds kLongestBackoff{1800};

}  // namespace

bool OpenSpeechLink(SpeechDispatcherLink& link)
{
    if (link.connection)
        return true;
    const std::string socket = SocketPath();
    const bool listening = !socket.empty() && SocketExists(socket);
    const bool blind = !listening;
    const auto now = std::chrono::steady_clock::now();
    if (blind) {
        if (!socket.empty() && !CanStartService())
            return false;  // nothing there and nothing that could start it
        if (now < link.nextBlindTry)
            return false;
    }
    PipeSignalGuard guard;
    char* error = nullptr;
    SPDConnection* connection =
        spd_open2("corvane", "main", nullptr, SPD_MODE_SINGLE, nullptr, blind ? 1 : 0, &error);
    std::free(error);
    link.connection = connection;
    if (connection) {
        link.blindBackoff = std::chrono::seconds{0};
    } else if (blind) {
        link.blindBackoff = std::min(kLongestBackoff, link.blindBackoff.count() ? 2 * link.blindBackoff : kFirstBackoff);
        link.nextBlindTry = now + link.blindBackoff;
    }
    return connection != nullptr;
}

bool SpeakOnLink(SpeechDispatcherLink& link, const std::string& text, bool interrupt)
{
    return WithConnection(link, [&](SPDConnection* connection) {
        if (interrupt && spd_cancel_all(connection) != 0)
            return false;
        // Message priority: queued behind the reader's own speech rather
        // than dropped by it, since we may speak while another window has
        // the focus.
        return spd_say(connection, SPD_MESSAGE, text.c_str()) > 0;
    });
}

bool CancelOnLink(SpeechDispatcherLink& link)
{
    return WithConnection(link, [](SPDConnection* connection) {
        return spd_cancel_all(connection) == 0;
    });
}

void CloseSpeechLink(SpeechDispatcherLink& link)
{
    if (!link.connection)
        return;
    PipeSignalGuard guard;
    spd_close(Connection(link));
    link.connection = nullptr;
}
