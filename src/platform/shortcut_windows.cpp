// Shell links through the shell's own objects: IShellLinkW, the object behind
// "WScript.Shell", saved with IPersistFile.
#include "platform/detail/windows.hpp"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/shortcut.hpp"

namespace platform {

namespace {

// COM is initialised once on the calling thread, single-threaded apartment as
// the shell objects expect, and left again when the thread ends.
class ComApartment {
public:
    // Runs at the first use in a thread. S_FALSE, the answer when the thread was already
    // initialised in this mode, counts as success and needs its own CoUninitialize too.
    ComApartment() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        // RPC_E_CHANGED_MODE is a failure code although usable() accepts it: that call added no
        // initialisation, so leaving here would undo one that belongs to other code.
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    // A thread already in the multi-threaded apartment can use the objects too.
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

// Sole owner of one COM reference. Copying is deleted because two owners would release the same
// reference twice; a pointer never filled stays null and releases nothing.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_) p_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return p_; }
    T** put() { return &p_; }
    // For calls that hand out an interface already counted for the caller. Use it on an empty
    // pointer only: a held one would be overwritten without its Release.
    void** put_void() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

[[noreturn]] void fail(const std::string& what, HRESULT hr, const std::string& path) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    throw std::runtime_error(what + " failed (HRESULT " + code + "): " + detail::error_text(static_cast<DWORD>(hr)) +
                             ": '" + path + "'");
}

void check(HRESULT hr, const char* what, const std::string& path) {
    if (FAILED(hr)) fail(what, hr, path);
}

}  // namespace

void write_shortcut(const std::string& lnk_path, const std::string& target, const std::string& arguments,
                    const std::string& working_dir) {
    thread_local ComApartment apartment;
    if (!apartment.usable()) fail("CoInitializeEx", apartment.result(), lnk_path);

    ComPtr<IShellLinkW> link;
    check(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()),
          "CoCreateInstance(ShellLink)", lnk_path);
    check(link->SetPath(detail::widen(target).c_str()), "IShellLinkW::SetPath", lnk_path);
    check(link->SetArguments(detail::widen(arguments).c_str()), "IShellLinkW::SetArguments", lnk_path);
    check(link->SetWorkingDirectory(detail::widen(working_dir).c_str()), "IShellLinkW::SetWorkingDirectory", lnk_path);
    ComPtr<IPersistFile> file;
    check(link->QueryInterface(IID_IPersistFile, file.put_void()), "QueryInterface(IPersistFile)", lnk_path);
    check(file->Save(detail::widen(lnk_path).c_str(), TRUE), "IPersistFile::Save", lnk_path);
}

}  // namespace platform
