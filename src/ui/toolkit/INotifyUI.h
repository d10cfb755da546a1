// INotifyUI: the listener interface through which windows receive control notifications.
#pragma once

#include "ui/toolkit/UIDefs.h"

// Called synchronously on the window thread by the paint manager.
class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};
