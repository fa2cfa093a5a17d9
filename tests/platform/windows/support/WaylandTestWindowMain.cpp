// wayland_test_window TITLE APP_ID: one xdg-shell toplevel on the compositor named by
// WAYLAND_DISPLAY, drawn once in grey. Prints "mapped" once the compositor has it mapped,
// reads "title TEXT" lines from its input (answering "titled" once the compositor has the new
// title) and ends when its input ends.
#include "xdg-shell-client-protocol.h"

#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

// Shared by the listeners and main. A global left null was not announced by the compositor;
// configured goes true at the first configure and is never reset.
struct Client
{
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    bool configured = false;
};

// Runs once for each global the compositor announces and picks by interface name; other interfaces
// are ignored. Binding xdg_wm_base at version 1 limits its events to those the listeners below
// handle.
void handleGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* client = static_cast<Client*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        client->compositor =
            static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        client->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        client->wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
}
void handleGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {handleGlobal, handleGlobalRemove};

// A compositor may treat a client that leaves pings unanswered as hung. Pings are dispatched only
// while main reads the display, so its loop has to keep doing that.
void handlePing(void*, xdg_wm_base* wmBase, uint32_t serial)
{
    xdg_wm_base_pong(wmBase, serial);
}
const xdg_wm_base_listener kWmBaseListener = {handlePing};

void handleSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
    // The acknowledgement has to go out before the commit that attaches the first buffer; main
    // holds that commit back until configured is true.
    xdg_surface_ack_configure(surface, serial);
    static_cast<Client*>(data)->configured = true;
}
const xdg_surface_listener kSurfaceListener = {handleSurfaceConfigure};

// The suggested size is ignored, so the window keeps its own buffer size. A close request is
// ignored too: the window stays until input ends or the connection fails.
void handleToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void handleToplevelClose(void*, xdg_toplevel*) {}
// Bound at version 1: the later events never come.
const xdg_toplevel_listener kToplevelListener = {handleToplevelConfigure, handleToplevelClose, nullptr,
                                                 nullptr};

// Returns null on failure. XRGB8888 takes four bytes a pixel: 320 by 240 gives a stride of 1280
// and a size of 307200 bytes.
wl_buffer* greyBuffer(wl_shm* shm, int width, int height)
{
    const int stride = width * 4;
    const int size = stride * height;
    const int fd = memfd_create("wayland-test-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0)
        return nullptr;
    void* pixels = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        return nullptr;
    // One byte value serves the whole buffer: red, green and blue are each 0x80, and the fourth
    // byte is unused in this format.
    std::memset(pixels, 0x80, size_t(size));
    munmap(pixels, size_t(size));
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when it
    // queued the request, so both can go here.
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

bool answer(const char* line)
{
    // On a pipe stdout is fully buffered; without the flush the waiting reader would not see the
    // line.
    return std::printf("%s\n", line) > 0 && std::fflush(stdout) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: wayland_test_window TITLE APP_ID\n");
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wayland_test_window: no compositor\n");
        return 1;
    }
    Client client;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &client);
    // The announcements arrive before the round trip's reply, so handleGlobal has seen them all
    // when this returns.
    wl_display_roundtrip(display);
    if (!client.compositor || !client.shm || !client.wmBase) {
        std::fprintf(stderr, "wayland_test_window: the compositor lacks xdg-shell or shm\n");
        return 1;
    }
    xdg_wm_base_add_listener(client.wmBase, &kWmBaseListener, nullptr);

    wl_surface* surface = wl_compositor_create_surface(client.compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(client.wmBase, surface);
    xdg_surface_add_listener(shellSurface, &kSurfaceListener, &client);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, nullptr);
    xdg_toplevel_set_title(toplevel, argv[1]);
    xdg_toplevel_set_app_id(toplevel, argv[2]);
    // This first commit carries no buffer: it asks for the initial configure. Attaching a buffer
    // before that is a protocol error.
    wl_surface_commit(surface);
    while (!client.configured) {
        if (wl_display_dispatch(display) < 0)
            return 1;
    }
    wl_buffer* buffer = greyBuffer(client.shm, 320, 240);
    if (!buffer)
        return 1;
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_commit(surface);
    // The compositor has handled the commit, and so mapped the window, once it answers.
    if (wl_display_roundtrip(display) < 0 || !answer("mapped"))
        return 1;

    std::string pending;
    for (;;) {
        // Requests such as a pong are only queued by the handlers; they must be sent before poll
        // sleeps, since it has no timeout.
        wl_display_flush(display);
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            return 1;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (wl_display_dispatch(display) < 0)
                return 1;
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char chunk[512];
            const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0)
                break;
            // A read may end inside a line or hold several. After "title A\ntit", A is set and
            // "tit" waits for the rest.
            pending.append(chunk, size_t(got));
            // The erase sits in the loop's step so that continue also consumes an unrecognised
            // line; otherwise the same line would be found forever.
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                const std::string line = pending.substr(0, end);
                if (line.rfind("title ", 0) != 0)
                    continue;
                xdg_toplevel_set_title(toplevel, line.substr(6).c_str());
                wl_surface_commit(surface);
                if (wl_display_roundtrip(display) < 0 || !answer("titled"))
                    return 1;
            }
        }
    }
    // xdg-shell requires this order: the toplevel role goes before its xdg_surface, and that
    // before the wl_surface.
    xdg_toplevel_destroy(toplevel);
    xdg_surface_destroy(shellSurface);
    wl_surface_destroy(surface);
    wl_buffer_destroy(buffer);
    wl_display_disconnect(display);
    return 0;
}
