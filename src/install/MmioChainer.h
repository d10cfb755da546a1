// ChainerSample::MmioChainer: creates the chainer section and its objects.
#pragma once

#include <string>

#include "install/MmioChainerBase.h"

namespace ChainerSample {

// Creates the section (removing a stale one of the same name), maps it and
// initialises the record. The names are the owner's: they are removed again
// on destruction. Same threading as the base.
class MmioChainer : public MmioChainerBase {
public:
    MmioChainer(const std::wstring& sectionName, const std::wstring& eventName);
    ~MmioChainer() override;
};

}  // namespace ChainerSample
