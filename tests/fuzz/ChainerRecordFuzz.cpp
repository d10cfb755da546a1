// Fuzz target: the chainer section's record as a chained setup could leave
// it, with arbitrary contents, read by the installer's side as one pass of its
// wait loop does (state, progress, results, the message and its answer).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "install/ChainerLayout.h"
#include "install/MmioChainer.h"
#include "platform/SharedMemory.h"

namespace {

using namespace ChainerSample;

// The installer's side and a peer's mapping of the same section, made once:
// the objects live as long as the process and are removed at its exit.
struct CChannel {
    MmioChainer chainer;
    platform::CSharedMemory peer;
    bool ready = false;
    CChannel()
    {
        ready = chainer.CreateUnique(L"FuzzChainerSection", L"FuzzChainerEvent") &&
                peer.Open(chainer.GetSectionName()) && peer.GetSize() >= kOffMessageData;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CChannel s_channel;
    if (!s_channel.ready) abort();
    uint8_t* view = s_channel.peer.GetView();
    const size_t viewSize = s_channel.peer.GetSize();
    std::memset(view, 0, viewSize);
    std::memcpy(view, data, size < viewSize ? size : viewSize);

    MmioChainer& chainer = s_channel.chainer;
    chainer.IsSetupDone();
    chainer.ReadProgress();
    chainer.ReadResult();
    chainer.ReadInternalError();
    uint32_t code = 0;
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> message;
    chainer.ReadMessage(code, message, length);
    if (message != nullptr) {
        // Only data that lies whole inside the section is handed out.
        if (code == 0 || kOffMessageData + static_cast<size_t>(length) > viewSize) abort();
        if (length > 0 && std::memcmp(message.get(), view + kOffMessageData, length) != 0) abort();
    } else if (length != 0) {
        abort();
    }
    if (code != 0) chainer.SendResponse(code == kMessageQuestion ? kAnswerNo : 0);
    return 0;
}
