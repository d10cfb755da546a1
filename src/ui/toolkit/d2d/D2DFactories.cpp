// The process's Direct2D, DirectWrite and WIC factories.
#include "ui/toolkit/d2d/D2DSystem.h"

#include <objbase.h>

ID2D1Factory* D2DFactory()
{
    static ID2D1Factory* s_factory = [] {
        ID2D1Factory* factory = nullptr;
        if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, __uuidof(ID2D1Factory), nullptr,
                                     reinterpret_cast<void**>(&factory))))
            return static_cast<ID2D1Factory*>(nullptr);
        return factory;
    }();
    return s_factory;
}

IDWriteFactory* D2DWriteFactory()
{
    static IDWriteFactory* s_factory = [] {
        IUnknown* factory = nullptr;
        if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), &factory)))
            return static_cast<IDWriteFactory*>(nullptr);
        return static_cast<IDWriteFactory*>(factory);
    }();
    return s_factory;
}

IWICImagingFactory* D2DImagingFactory()
{
    // COM stays initialised for the thread's life: the factory and the
    // pictures it decodes are used on every later paint. A thread already
    // in another apartment (RPC_E_CHANGED_MODE) can use COM as it is.
    thread_local const HRESULT t_hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    (void)t_hrCom;
    static IWICImagingFactory* s_factory = [] {
        IWICImagingFactory* factory = nullptr;
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    __uuidof(IWICImagingFactory), reinterpret_cast<void**>(&factory))))
            return static_cast<IWICImagingFactory*>(nullptr);
        return factory;
    }();
    return s_factory;
}

D2D1_COLOR_F D2DColor(uint32_t color)
{
    return D2D1::ColorF(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                        ((color >> 24) & 0xFF) / 255.0f);
}
