// maskwell-bench-dock-time: how long a program takes from its start until its
// tray icon sits in the XEmbed tray host, measured on the X server.
//
//   maskwell-bench-dock-time --wait-for-host [SECONDS]
//       waits until a tray host owns the system tray selection of the screen.
//   maskwell-bench-dock-time [--keep] [--timeout SECONDS] [--colour RRGGBB] -- PROGRAM [ARGUMENT...]
//       starts the program and, once a window of its own (by _NET_WM_PID) is
//       viewable inside another window and, with --colour, shows a pixel of
//       that colour (the icon painted, not only its window mapped), prints
//           docked MILLISECONDS shown MILLISECONDS pid PID start MONOTONIC_NANOSECONDS
//       then ends the program, or with --keep waits for it to end.
//
// Exit status 0 on success, 1 when nothing docked in time, 2 on bad usage.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

pid_t child = 0;

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Windows come and go while the tree is walked; a vanished one is no error.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

void forwardSignal(int signal) {
    if (child > 0) ::kill(child, signal);
}

std::optional<long> windowPid(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                           &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1) {
        pid = *reinterpret_cast<const long*>(data);
    }
    if (data) XFree(data);
    return pid;
}

std::vector<Window> childrenOf(Display* display, Window window) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) result.assign(children, children + count);
    if (children) XFree(children);
    return result;
}

bool isViewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Below a top-level window: an embedded icon, not a window of its own.
std::optional<Window> embeddedWindow(Display* display, Window window, pid_t pid, Atom pidAtom) {
    for (Window inner : childrenOf(display, window)) {
        if (windowPid(display, inner, pidAtom) == pid && isViewable(display, inner)) return inner;
        if (const auto found = embeddedWindow(display, inner, pid, pidAtom)) return found;
    }
    return std::nullopt;
}

std::optional<Window> dockedIcon(Display* display, pid_t pid, Atom pidAtom) {
    for (Window topLevel : childrenOf(display, DefaultRootWindow(display))) {
        if (const auto found = embeddedWindow(display, topLevel, pid, pidAtom)) return found;
    }
    return std::nullopt;
}

// Within rounding of a 24-bit visual: an opaque part of the icon in its own colour.
bool showsColour(Display* display, Window window, unsigned long rgb) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width <= 0 || attributes.height <= 0)
        return false;
    XImage* image =
        XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    const auto near = [](unsigned long a, unsigned long b, int shift) {
        return std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) <= 2;
    };
    bool found = false;
    for (int y = 0; y < attributes.height && !found; ++y) {
        for (int x = 0; x < attributes.width && !found; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            found = near(pixel, rgb, 16) && near(pixel, rgb, 8) && near(pixel, rgb, 0);
        }
    }
    XDestroyImage(image);
    return found;
}

bool sleepUntilNextPoll(long long deadline) {
    if (monotonicNanoseconds() > deadline) return false;
    ::usleep(500);
    return true;
}

int waitForHost(Display* display, double seconds) {
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
    const Atom atom = XInternAtom(display, selection.c_str(), False);
    const long long deadline = monotonicNanoseconds() + static_cast<long long>(seconds * 1e9);
    while (XGetSelectionOwner(display, atom) == None) {
        if (!sleepUntilNextPoll(deadline)) {
            std::fprintf(stderr, "maskwell-bench-dock-time: no tray host on the display\n");
            return 1;
        }
    }
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: maskwell-bench-dock-time --wait-for-host [SECONDS]\n"
                 "       maskwell-bench-dock-time [--keep] [--timeout SECONDS] [--colour RRGGBB] -- PROGRAM "
                 "[ARGUMENT...]\n");
    return 2;
}

int endChild(bool keep) {
    if (!keep) ::kill(child, SIGTERM);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!keep) return 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    bool keep = false;
    double timeout = 20.0;
    std::optional<unsigned long> colour;
    int first = 1;
    if (argc >= 2 && std::string_view(argv[1]) == "--wait-for-host") {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return usage();
        return waitForHost(display, argc >= 3 ? std::atof(argv[2]) : timeout);
    }
    for (; first < argc && std::string_view(argv[first]) != "--"; ++first) {
        const std::string_view option = argv[first];
        if (option == "--keep")
            keep = true;
        else if (option == "--timeout" && first + 1 < argc)
            timeout = std::atof(argv[++first]);
        else if (option == "--colour" && first + 1 < argc)
            colour = std::strtoul(argv[++first], nullptr, 16);
        else
            return usage();
    }
    if (first + 1 >= argc) return usage();
    char** program = argv + first + 1;

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "maskwell-bench-dock-time: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignoreXErrors);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    std::signal(SIGTERM, forwardSignal);
    std::signal(SIGINT, forwardSignal);

    const long long start = monotonicNanoseconds();
    if (posix_spawnp(&child, program[0], nullptr, nullptr, program, environ) != 0) {
        std::fprintf(stderr, "maskwell-bench-dock-time: cannot start %s\n", program[0]);
        return 2;
    }
    const long long deadline = start + static_cast<long long>(timeout * 1e9);
    // Polled, each step until its moment or the deadline; the first message says which step was missed.
    const auto pollUntil = [&](const auto& reached, const char* missed) {
        while (!reached()) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) {
                std::fprintf(stderr, "maskwell-bench-dock-time: %s ended before its icon %s\n", program[0], missed);
                return false;
            }
            if (!sleepUntilNextPoll(deadline)) {
                std::fprintf(stderr, "maskwell-bench-dock-time: the icon of %s not %s within %g s\n", program[0],
                             missed, timeout);
                endChild(false);
                return false;
            }
        }
        return true;
    };
    if (!pollUntil([&] { return dockedIcon(display, child, pidAtom).has_value(); }, "docked")) return 1;
    const long long docked = monotonicNanoseconds();
    // Found again each time: a host may embed the icon anew.
    const auto shows = [&] {
        const auto icon = dockedIcon(display, child, pidAtom);
        return icon && showsColour(display, *icon, *colour);
    };
    if (colour && !pollUntil(shows, "shown")) return 1;
    const long long shown = monotonicNanoseconds();
    std::printf("docked %.3f shown %.3f pid %d start %lld\n", static_cast<double>(docked - start) / 1e6,
                static_cast<double>(shown - start) / 1e6, static_cast<int>(child), start);
    std::fflush(stdout);
    XCloseDisplay(display);
    return endChild(keep);
}
