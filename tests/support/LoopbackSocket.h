// TCP on 127.0.0.1 for the test servers and their probes: the few socket calls
// the fixtures make, the same on every system (posix/ and win32/ implement it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace testnet {

// A socket descriptor or a Winsock SOCKET, whichever the system has.
using SocketId = std::intptr_t;
constexpr SocketId kNoSocket = -1;

// What Receive and Send return when nothing can move now on a non-blocking
// socket (0 is the end of the stream, -1 an error).
constexpr int64_t kWouldBlock = -2;

enum E_READY { READY_YES, READY_TIMEOUT, READY_FAILED };

// A non-blocking listening socket on 127.0.0.1:port (0: the system picks
// one); the bound port is stored in *boundPort. kNoSocket on failure.
SocketId ListenLoopback(int port, int backlog, int* boundPort);
// A blocking connection to 127.0.0.1:port, or kNoSocket.
SocketId ConnectLoopback(int port);
// The next pending connection, switched to non-blocking; kNoSocket when none.
SocketId AcceptNonBlocking(SocketId listener);

// Waits up to timeoutMs for the socket to become readable (or writable).
E_READY WaitReady(SocketId socket, bool forWrite, int timeoutMs);
// Bytes moved, 0 (peer closed, Receive only), -1 or kWouldBlock. Sends never
// raise SIGPIPE.
int64_t Receive(SocketId socket, char* buffer, size_t length);
int64_t Send(SocketId socket, const char* data, size_t length);
// Whether the peer has closed (or reset) the connection, without reading.
bool PeerHasClosed(SocketId socket);

void ShutdownSend(SocketId socket);
// Ends both directions: blocked and later calls on the socket fail.
void ShutdownBoth(SocketId socket);
void CloseSocket(SocketId socket);

}  // namespace testnet
