// Loopback TCP for the fixtures on Winsock: started once per process, sockets
// kept out of child processes, WSAPoll for the waits.
#include "support/LoopbackSocket.h"

#include "platform/SystemHeaders.h"

namespace testnet {

namespace {

bool StartWinsock()
{
    static const bool s_bStarted = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return s_bStarted;
}

sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    return address;
}

// A child started with inherited handles must not keep our connections open.
SOCKET NewSocket()
{
    if (!StartWinsock()) return INVALID_SOCKET;
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s != INVALID_SOCKET) SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return s;
}

SOCKET Native(SocketId socket) { return static_cast<SOCKET>(socket); }

SocketId Id(SOCKET socket) { return socket == INVALID_SOCKET ? kNoSocket : static_cast<SocketId>(socket); }

int Chunk(size_t length) { return length > 1u << 30 ? 1 << 30 : static_cast<int>(length); }

int64_t Moved(int result)
{
    if (result != SOCKET_ERROR) return result;
    return WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : -1;
}

}  // namespace

SocketId ListenLoopback(int port, int backlog, int* boundPort)
{
    const SOCKET s = NewSocket();
    if (s == INVALID_SOCKET) return kNoSocket;
    // No SO_REUSEADDR: on Windows it would let two servers share a port.
    sockaddr_in address = LoopbackAddress(port);
    int length = sizeof address;
    u_long nonBlocking = 1;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, backlog) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        closesocket(s);
        return kNoSocket;
    }
    if (boundPort) *boundPort = ntohs(address.sin_port);
    return Id(s);
}

SocketId ConnectLoopback(int port)
{
    const SOCKET s = NewSocket();
    if (s == INVALID_SOCKET) return kNoSocket;
    const sockaddr_in address = LoopbackAddress(port);
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return kNoSocket;
    }
    return Id(s);
}

SocketId AcceptNonBlocking(SocketId listener)
{
    const SOCKET s = accept(Native(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) return kNoSocket;
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        closesocket(s);
        return kNoSocket;
    }
    return Id(s);
}

E_READY WaitReady(SocketId socket, bool forWrite, int timeoutMs)
{
    WSAPOLLFD fd = {Native(socket), static_cast<SHORT>(forWrite ? POLLWRNORM : POLLRDNORM), 0};
    const int ready = WSAPoll(&fd, 1, timeoutMs);
    if (ready == 0) return READY_TIMEOUT;
    if (ready < 0 || (fd.revents & POLLNVAL)) return READY_FAILED;
    return READY_YES;
}

int64_t Receive(SocketId socket, char* buffer, size_t length)
{
    return Moved(recv(Native(socket), buffer, Chunk(length), 0));
}

int64_t Send(SocketId socket, const char* data, size_t length)
{
    return Moved(send(Native(socket), data, Chunk(length), 0));
}

// WSAPoll has no read-hang-up event; a peek tells an orderly close (0) or a
// reset (error) from data still to be read. Only non-blocking sockets are
// asked, so the peek cannot wait.
bool PeerHasClosed(SocketId socket)
{
    WSAPOLLFD fd = {Native(socket), POLLRDNORM, 0};
    if (WSAPoll(&fd, 1, 0) <= 0) return false;
    if (fd.revents & (POLLHUP | POLLERR)) return true;
    char byte;
    const int peeked = recv(Native(socket), &byte, 1, MSG_PEEK);
    return peeked == 0 || (peeked == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK);
}

void ShutdownSend(SocketId socket) { shutdown(Native(socket), SD_SEND); }

void ShutdownBoth(SocketId socket) { shutdown(Native(socket), SD_BOTH); }

void CloseSocket(SocketId socket)
{
    if (socket != kNoSocket) closesocket(Native(socket));
}

}  // namespace testnet
