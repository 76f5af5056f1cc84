// maskwell-standin-service: a stand-in for the product's local service, for
// development, demos and the end-to-end tests. It keeps the two flags that the
// tray mirrors, changes them on the tray's commands and acknowledges the rest.
//
// Every request received is printed on stdout as one line, flushed at once:
//
//     METHOD TARGET BODY
//
// METHOD is the method as sent, TARGET the request target as sent (the path,
// and the query if there is one), BODY the request body, or "-" when it is
// empty. In TARGET and BODY every byte below 0x20 or above 0x7e, and the
// backslash, is written as \xHH with two lower-case hex digits, so that a line
// never breaks; a body of exactly "-" is written "\x2d". TARGET holds no space;
// BODY is the rest of the line and may.

#include "idle_connections.h"
#include "standin_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <span>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>

namespace {

constexpr std::string_view programName = "maskwell-standin-service";
constexpr std::string_view loopbackHost = "127.0.0.1";
constexpr int defaultPort = 3036;
constexpr time_t keepAliveSeconds = 5;
constexpr std::size_t keepAliveRequests = 1000;

constexpr std::string_view usage =
    "usage: maskwell-standin-service [--port N] [--host 127.0.0.1]\n"
    "                                [--masking on|off] [--probe on|off]\n"
    "                                [--status-delay MS]\n"
    "\n"
    "  --port N          port on 127.0.0.1 to listen on (default 3036)\n"
    "  --host 127.0.0.1  the only host accepted: the service is loopback-only\n"
    "  --masking on|off  masking at start (default on)\n"
    "  --probe on|off    credential probe running at start (default off)\n"
    "  --status-delay MS answer /tray/status only after MS milliseconds (default 0),\n"
    "                    as a service too busy to answer in time\n"
    "  --help            show this text\n"
    "\n"
    "Prints one line per request on stdout: METHOD TARGET BODY\n"
    "(BODY \"-\" when empty; control bytes, bytes above 0x7e and \\ as \\xHH).\n";

struct Options {
    int port = defaultPort;
    int statusDelayMs = 0;
    TrayFlags initial;
    bool help = false;
};

void complain(std::string_view message) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(programName.size()), programName.data(),
                 static_cast<int>(message.size()), message.data());
}

std::optional<bool> parseSwitch(std::string_view text) {
    if (text == "on") return true;
    if (text == "off") return false;
    return std::nullopt;
}

std::optional<int> parsePort(std::string_view text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc{} || end != text.data() + text.size() || port < 1 || port > 65535) return std::nullopt;
    return port;
}

bool takesValue(std::string_view name) {
    return name == "--port" || name == "--host" || name == "--masking" || name == "--probe" || name == "--status-delay";
}

struct OptionSetting {
    std::string_view name;
    std::string_view value;
};

// Returns what a good value looks like when the value is not one.
std::optional<std::string_view> applyOption(Options& options, OptionSetting setting) {
    const auto [name, value] = setting;
    if (name == "--port") {
        const auto port = parsePort(value);
        if (!port) return "1 to 65535";
        options.port = *port;
    } else if (name == "--status-delay") {
        int delay = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), delay);
        if (error != std::errc{} || end != value.data() + value.size() || delay < 0 || delay > 600000)
            return "0 to 600000";
        options.statusDelayMs = delay;
    } else if (name == "--host") {
        if (value != loopbackHost) return "the service listens on 127.0.0.1 only";
    } else {
        const auto on = parseSwitch(value);
        if (!on) return "on or off";
        (name == "--masking" ? options.initial.masking : options.initial.credentialProbeActive) = *on;
    }
    return std::nullopt;
}

// Takes "--name value" and "--name=value"; reports the first problem on stderr.
std::optional<Options> parseOptions(std::span<char* const> args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> value;
        if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (name == "--help" && !value) {
            options.help = true;
            continue;
        }
        if (!takesValue(name)) {
            complain("unknown option '" + std::string(name) + "' (see --help)");
            return std::nullopt;
        }
        if (!value && i + 1 == args.size()) {
            complain("option " + std::string(name) + " needs a value");
            return std::nullopt;
        }
        if (!value) value = args[++i];
        if (const auto expected = applyOption(options, {name, *value})) {
            complain("bad value '" + std::string(*value) + "' for " + std::string(name) + " (" +
                     std::string(*expected) + ")");
            return std::nullopt;
        }
    }
    return options;
}

std::string escapedForLine(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e || c == '\\') {
            constexpr std::string_view hexDigits = "0123456789abcdef";
            out += "\\x";
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

std::string requestLine(const httplib::Request& request) {
    std::string body = "-";
    if (request.body == "-")
        body = "\\x2d";
    else if (!request.body.empty())
        body = escapedForLine(request.body);
    return escapedForLine(request.method) + ' ' + escapedForLine(request.target) + ' ' + body + '\n';
}

// Lines from concurrent requests must not interleave, and a test reading the
// pipe must see each line as soon as the request has been taken.
void printLine(const std::string& line) {
    static std::mutex stdoutMutex;
    std::lock_guard lock(stdoutMutex);
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

enum class Effect { pauseMasking, resumeMasking, startProbe, stopProbe, acknowledge, quit };

struct Command {
    std::string_view path;
    Effect effect;
};

constexpr std::array commands{
    Command{"/tray/pause", Effect::pauseMasking},
    Command{"/tray/resume", Effect::resumeMasking},
    Command{"/tray/credential-probe", Effect::startProbe},
    Command{"/tray/credential-probe/stop", Effect::stopProbe},
    Command{"/tray/settings", Effect::acknowledge},
    Command{"/tray/reveal-mask", Effect::acknowledge},
    Command{"/tray/obs-setup", Effect::acknowledge},
    Command{"/tray/request-recording", Effect::acknowledge},
    Command{"/tray/quit", Effect::quit},
};

std::optional<Effect> effectOf(std::string_view path) {
    for (const auto& command : commands) {
        if (command.path == path) return command.effect;
    }
    return std::nullopt;
}

// Closes the listening socket and ends the connections kept idle between
// requests, as a service shutting down does: listening returns once every
// request in hand has been answered, not when the last idle client leaves.
void stopServing(httplib::Server& server, IdleConnections& connections) {
    server.stop();
    connections.stopReading();
}

void reply(httplib::Response& response, int status, const nlohmann::json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void answer(const httplib::Request& request, httplib::Response& response, StandinState& state, httplib::Server& server,
            IdleConnections& connections, int statusDelayMs) {
    const bool isRead = request.method == "GET" || request.method == "HEAD";
    if (isRead && request.path == "/health") return reply(response, 200, {{"ok", true}});
    if (isRead && request.path == "/tray/status") {
        std::this_thread::sleep_for(std::chrono::milliseconds(statusDelayMs));
        const auto flags = state.read();
        return reply(response, 200,
                     {{"masking", flags.masking}, {"credential_probe_active", flags.credentialProbeActive}});
    }
    const auto effect = request.method == "POST" ? effectOf(request.path) : std::nullopt;
    if (!effect) return reply(response, 404, {{"ok", false}});
    switch (*effect) {
    case Effect::pauseMasking: state.setMasking(false); break;
    case Effect::resumeMasking: state.setMasking(true); break;
    case Effect::startProbe: state.setCredentialProbeActive(true); break;
    case Effect::stopProbe: state.setCredentialProbeActive(false); break;
    case Effect::acknowledge: break;
    case Effect::quit:
        // This answer is still written.
        stopServing(server, connections);
        break;
    }
    reply(response, 200, {{"ok", true}});
}

sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// A signal is taken by a thread of its own, so that stopping is ordinary code
// rather than work inside a signal handler.
void stopOnSignal(httplib::Server& server, IdleConnections& connections) {
    std::thread([&server, &connections] {
        const sigset_t signals = stopSignals();
        int signal = 0;
        sigwait(&signals, &signal);
        // stop() does nothing until listening has begun.
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stopServing(server, connections);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parseOptions(std::span<char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
    if (!options) {
        std::fputs(usage.data(), stderr);
        return 2;
    }
    if (options->help) {
        std::fputs(usage.data(), stdout);
        return 0;
    }

    // A shell starts background jobs with SIGINT ignored, and an ignored
    // signal never reaches sigwait.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Blocked before any thread exists, so every thread inherits the mask and
    // only the sigwait thread ever takes these signals.
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A reader that closed the pipe must not kill the service mid-request.
    std::signal(SIGPIPE, SIG_IGN);

    StandinState state(options->initial);
    IdleConnections connections(options->port);
    httplib::Server server;
    // The library's default adds SO_REUSEPORT, which would let a second
    // service share the port silently instead of failing to bind.
    server.set_socket_options([](socket_t socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Like the services the tray meets: a connection is kept between
    // requests, for longer than the tray's 3 s between ticks, and answers are
    // sent at once (accepted sockets inherit TCP_NODELAY from the listening
    // one), or Nagle's wait for the ACK the client delays adds 40 ms to each.
    server.set_keep_alive_max_count(keepAliveRequests);
    server.set_keep_alive_timeout(keepAliveSeconds);
    server.set_tcp_nodelay(true);

    // Requests that the library refuses before routing (a POST without a
    // length, say) never reach the handler, which only answers 200 or 404;
    // they are printed once answered. The logger runs once the answer is written.
    server.set_logger([&connections](const httplib::Request& request, const httplib::Response& response) {
        connections.requestEnded(request.remote_port);
        if (response.status != 200 && response.status != 404 && !request.method.empty() && !request.target.empty())
            printLine(requestLine(request));
    });
    const httplib::Server::Handler handle = [&](const httplib::Request& request, httplib::Response& response) {
        connections.requestBegan(request.remote_port);
        printLine(requestLine(request));
        answer(request, response, state, server, connections, options->statusDelayMs);
    };
    // [\s\S] rather than . so that a path decoding to a line break is still printed.
    const std::string anyPath = R"([\s\S]*)";
    server.Get(anyPath, handle);
    server.Post(anyPath, handle);
    server.Put(anyPath, handle);
    server.Patch(anyPath, handle);
    server.Delete(anyPath, handle);
    server.Options(anyPath, handle);

    if (!server.bind_to_port(std::string(loopbackHost), options->port)) {
        const int error = errno;
        complain("cannot listen on " + std::string(loopbackHost) + ":" + std::to_string(options->port) + ": " +
                 (error == EADDRINUSE ? std::string("the port is already in use") : std::strerror(error)));
        return 1;
    }
    stopOnSignal(server, connections);
    return server.listen_after_bind() ? 0 : 1;
}
