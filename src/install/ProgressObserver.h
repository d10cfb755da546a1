// ChainerSample::IProgressObserver: what the chainer's wait loop reports to.
#pragma once

#include <cstdint>

#include "install/ChainerLayout.h"

namespace ChainerSample {

// Called on the thread that runs MmioChainerBase::WaitForSetup.
class IProgressObserver {
public:
    virtual ~IProgressObserver() = default;
    // Combined progress, 0 to 255.
    virtual void OnChainerProgress(unsigned char progress) = 0;
    // The setup has finished (or ended) with this result.
    virtual void OnChainerFinished(HRESULT result) = 0;
    // A question from the setup; the return value is sent back as the answer.
    virtual uint32_t OnChainerMessage(uint32_t code, const uint8_t* data, uint32_t length) = 0;
};

}  // namespace ChainerSample
