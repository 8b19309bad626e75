// The WDM device walk on Windows: COM's system device enumerator over the
// video input device category; each device's property bag gives its
// "DevicePath" and "FriendlyName".
#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>
#include <strmif.h>

#include <cstring>
#include <memory>
#include <new>

#include "os/wdm.h"

namespace os {
namespace {

// The system device enumerator, its interface, the video input device
// category and the property bag interface.
const CLSID kSystemDeviceEnum = {0x62BE5D10, 0x60EB, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
const IID kCreateDevEnum = {0x29840822, 0x5B84, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
const CLSID kVideoInputDeviceCategory = {0x860BB310, 0x5D01, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
const IID kPropertyBag = {0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

// The property as a string, or null; the caller clears `value`.
BSTR ReadString(IPropertyBag* bag, const wchar_t* property, VARIANT* value) {
  VariantInit(value);
  value->vt = VT_BSTR;
  if (FAILED(bag->Read(property, value, nullptr)) || value->vt != VT_BSTR) return nullptr;
  return value->bstrVal;
}

// The wide name in the ANSI code page, cut to the buffer and terminated.
bool ToAnsi(const wchar_t* wide, char (&out)[kWdmNameSize]) {
  out[0] = '\0';
  const int needed = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  if (static_cast<std::size_t>(needed) <= kWdmNameSize) {
    return WideCharToMultiByte(CP_ACP, 0, wide, -1, out, kWdmNameSize, nullptr, nullptr) > 0;
  }
  const std::unique_ptr<char[]> whole(new (std::nothrow) char[static_cast<std::size_t>(needed)]);
  if (whole == nullptr) return false;
  const bool converted = WideCharToMultiByte(CP_ACP, 0, wide, -1, whole.get(), needed, nullptr, nullptr) > 0;
  if (converted) {
    std::memcpy(out, whole.get(), kWdmNameSize - 1);
    out[kWdmNameSize - 1] = '\0';
  }
  return converted;
}

// Reads one device and tells the visitor; its answer goes on or ends the walk.
bool VisitDevice(IMoniker* moniker, WdmVisitor visit, void* context) {
  IPropertyBag* bag = nullptr;
  if (FAILED(moniker->BindToStorage(nullptr, nullptr, kPropertyBag, reinterpret_cast<void**>(&bag))) ||
      bag == nullptr) {
    return visit(kWdmDeviceNoProperties, "", context);
  }
  char name[kWdmNameSize] = "";
  WdmDeviceKind kind = kWdmDeviceAccepted;
  VARIANT value;
  const bool hasPath = ReadString(bag, L"DevicePath", &value) != nullptr;
  VariantClear(&value);
  if (!hasPath) {
    kind = kWdmDeviceNoPath;
  } else {
    const BSTR friendly = ReadString(bag, L"FriendlyName", &value);
    if (friendly == nullptr || !ToAnsi(friendly, name)) kind = kWdmDeviceNoName;
    VariantClear(&value);
  }
  bag->Release();
  return visit(kind, kind == kWdmDeviceAccepted ? name : "", context);
}

WdmWalkResult Win32Walk(WdmVisitor visit, void* context) {
  if (FAILED(CoInitialize(nullptr))) return kWdmWalkNoCom;
  ICreateDevEnum* devices = nullptr;
  if (FAILED(CoCreateInstance(kSystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, kCreateDevEnum,
                              reinterpret_cast<void**>(&devices))) ||
      devices == nullptr) {
    CoUninitialize();
    return kWdmWalkNoEnumerator;
  }
  IEnumMoniker* monikers = nullptr;
  // S_FALSE (an empty category) means no device, as any result but S_OK.
  const HRESULT found = devices->CreateClassEnumerator(kVideoInputDeviceCategory, &monikers, 0);
  devices->Release();
  if (found != S_OK || monikers == nullptr) {
    if (monikers != nullptr) monikers->Release();
    CoUninitialize();
    return kWdmWalkNoDevices;
  }
  monikers->Reset();
  bool goOn = true;
  IMoniker* moniker = nullptr;
  while (goOn && monikers->Next(1, &moniker, nullptr) == S_OK) {
    if (moniker == nullptr) continue;
    goOn = VisitDevice(moniker, visit, context);
    moniker->Release();
    moniker = nullptr;
  }
  monikers->Release();
  CoUninitialize();
  return kWdmWalkDone;
}

const WdmBackend kWin32Wdm = {"devenum", Win32Walk};

}  // namespace

const WdmBackend& PlatformWdm() { return kWin32Wdm; }

}  // namespace os
