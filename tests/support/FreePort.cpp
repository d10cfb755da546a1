// Picks a free loopback port by binding port 0 and reading what was given.
#include "support/FreePort.h"

#include "support/LoopbackSocket.h"

int PickFreeLoopbackPort()
{
    int port = 0;
    const testnet::SocketId socket = testnet::ListenLoopback(0, 1, &port);
    if (socket == testnet::kNoSocket) return 0;
    testnet::CloseSocket(socket);
    return port;
}
