// Loopback TCP for the fixtures on BSD sockets.
#include "support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testnet {

namespace {

sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// Maps a send or recv result: a count passes through (0 from recv is an orderly close), EAGAIN or
// EWOULDBLOCK becomes kWouldBlock, and any other error becomes -1.
int64_t Moved(ssize_t result)
{
    if (result >= 0) return result;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? kWouldBlock : -1;
}

}  // namespace

// The listener is non-blocking and close-on-exec, so spawned children do not inherit it.
// SO_REUSEADDR allows rebinding a port still in TIME_WAIT. getsockname reads back the real port
// when 0 was asked for. Any failing step closes the descriptor.
SocketId ListenLoopback(int port, int backlog, int* boundPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return kNoSocket;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address = LoopbackAddress(port);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return kNoSocket;
    }
    if (boundPort) *boundPort = ntohs(address.sin_port);
    return fd;
}

// A blocking connect, retried when a signal interrupts it; on failure the socket is closed and
// kNoSocket returned.
SocketId ConnectLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kNoSocket;
    const sockaddr_in address = LoopbackAddress(port);
    int result;
    do {
        result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        close(fd);
        return kNoSocket;
    }
    return fd;
}

// The accepted socket is made non-blocking and close-on-exec in the same call; kNoSocket means no
// connection was pending or accept failed.
SocketId AcceptNonBlocking(SocketId listener)
{
    const int fd = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    return fd < 0 ? kNoSocket : fd;
}

// A timeout and an interrupted poll both give READY_TIMEOUT, so the caller simply waits again;
// POLLNVAL, a descriptor that is not open, is a failure.
E_READY WaitReady(SocketId socket, bool forWrite, int timeoutMs)
{
    pollfd fd = {static_cast<int>(socket), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    const int ready = poll(&fd, 1, timeoutMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return READY_TIMEOUT;
    if (ready < 0 || (fd.revents & POLLNVAL)) return READY_FAILED;
    // Errors and hang-ups are "ready": the next call reports them.
    return READY_YES;
}

int64_t Receive(SocketId socket, char* buffer, size_t length)
{
    ssize_t result;
    do {
        result = recv(static_cast<int>(socket), buffer, length, 0);
    } while (result < 0 && errno == EINTR);
    return Moved(result);
}

int64_t Send(SocketId socket, const char* data, size_t length)
{
    ssize_t result;
    do {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE,
        // which would end the whole test process.
        result = send(static_cast<int>(socket), data, length, MSG_NOSIGNAL);
    } while (result < 0 && errno == EINTR);
    return Moved(result);
}

bool PeerHasClosed(SocketId socket)
{
    // A zero-timeout poll: POLLRDHUP is set once the peer has shut down its sending side, even
    // before its data has been read.
    pollfd fd = {static_cast<int>(socket), POLLRDHUP, 0};
    return poll(&fd, 1, 0) > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void ShutdownSend(SocketId socket) { shutdown(static_cast<int>(socket), SHUT_WR); }

void ShutdownBoth(SocketId socket) { shutdown(static_cast<int>(socket), SHUT_RDWR); }

// Ignores kNoSocket, so callers can close a socket that never opened.
void CloseSocket(SocketId socket)
{
    if (socket != kNoSocket) close(static_cast<int>(socket));
}

}  // namespace testnet
