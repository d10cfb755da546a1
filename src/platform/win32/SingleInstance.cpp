// Single-instance lock on Windows: a named section in this session's
// namespace. The section holds the holder's note; the system removes it when
// the holder's last handle goes, also when the holder dies.
#include "platform/SingleInstance.h"

#include <cstring>
#include <vector>

// The system headers need windows.h (SystemHeaders.h) before them.
// clang-format off
#include "platform/SystemHeaders.h"
#include <aclapi.h>
#include <sddl.h>
// clang-format on

namespace platform {

namespace {

// The section: a sequence number (odd while the note is being written), the
// note's length and its bytes. Readers retry until they see one even number
// before and after copying.
struct _tagNoteBlock {
    volatile LONG nSequence;
    volatile LONG nLength;
    char szNote[CSingleInstanceLock::kMaxNote];
};

// A token's SID of the given kind (TokenUser or TokenOwner) as a byte copy.
std::vector<BYTE> TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS kind)
{
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, kind, buffer.data(), size, &size)) {
        return {};
    }
    // TOKEN_USER and TOKEN_OWNER both start with the SID pointer.
    PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    const DWORD length = ::GetLengthSid(sid);
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + length);
}

// This process's user, and the default owner of what it creates (the
// Administrators group for an elevated administrator).
bool OwnSids(std::vector<BYTE>& user, std::vector<BYTE>& owner)
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    user = TokenSid(token, TokenUser);
    owner = TokenSid(token, TokenOwner);
    ::CloseHandle(token);
    return !user.empty() && !owner.empty();
}

// True when the section was made by a copy of this user: its owner is this
// process's user or default owner. Anything else in the name is someone
// else's and is not honoured.
bool IsOwnObject(HANDLE section)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(section, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                          nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    // Windows gives every object an owner; an object without one (as some
    // systems that emulate Windows make them) tells nothing and is honoured.
    std::vector<BYTE> user, defaultOwner;
    const bool own =
        owner == nullptr || (OwnSids(user, defaultOwner) &&
                             (::EqualSid(owner, user.data()) || ::EqualSid(owner, defaultOwner.data())));
    ::LocalFree(descriptor);
    return own;
}

// "S-1-5-21-..." of this process's user; empty when it cannot be had.
std::wstring OwnSidText()
{
    std::vector<BYTE> user, owner;
    wchar_t* text = nullptr;
    if (!OwnSids(user, owner) || !::ConvertSidToStringSidW(user.data(), &text)) {
        return std::wstring();
    }
    std::wstring result(text);
    ::LocalFree(text);
    return result;
}

std::string ReadNote(HANDLE section)
{
    void* view = ::MapViewOfFile(section, FILE_MAP_READ, 0, 0, sizeof(_tagNoteBlock));
    if (view == nullptr) {
        return std::string();
    }
    const auto* block = static_cast<const _tagNoteBlock*>(view);
    std::string note;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const LONG before = block->nSequence;
        MemoryBarrier();
        const LONG length = block->nLength;
        if ((before & 1) == 0 && length >= 0 &&
            static_cast<size_t>(length) <= CSingleInstanceLock::kMaxNote) {
            note.assign(const_cast<const char*>(block->szNote), static_cast<size_t>(length));
            MemoryBarrier();
            if (block->nSequence == before) {
                break;
            }
        }
        note.clear();
        ::Sleep(0);
    }
    ::UnmapViewOfFile(view);
    return note;
}

enum class E_TAKE { Taken, HeldByUs, Foreign, Failed };

// Creates the section under the name, or finds it made by a copy of ours.
E_TAKE TakeSection(const std::wstring& name, HANDLE& section, std::string* pHolderNote)
{
    section = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(_tagNoteBlock),
                                   name.c_str());
    const DWORD error = ::GetLastError();
    if (section == nullptr) {
        // Another user's object of another kind, or one closed to us.
        return error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE ? E_TAKE::Foreign
                                                                             : E_TAKE::Failed;
    }
    if (error != ERROR_ALREADY_EXISTS) {
        return E_TAKE::Taken;  // a new section is zeroed: no note yet
    }
    E_TAKE result = E_TAKE::Foreign;
    if (IsOwnObject(section)) {
        result = E_TAKE::HeldByUs;
        if (pHolderNote != nullptr) {
            *pHolderNote = ReadNote(section);
        }
    }
    ::CloseHandle(section);
    section = nullptr;
    return result;
}

}  // namespace

// m_fd holds the section handle in its 32-bit form (HandleToLong), which the
// system guarantees to be enough for a handle; -1 without one.
CSingleInstanceLock::~CSingleInstanceLock()
{
    if (m_fd >= 0) {
        ::CloseHandle(LongToHandle(m_fd));
    }
}

bool CSingleInstanceLock::IsHeldElsewhere(const std::wstring& name, std::string* pHolderNote)
{
    if (m_fd >= 0) {
        return false;  // this object holds it already
    }
    if (name.empty() || name.find_first_of(L"\\/") != std::wstring::npos ||
        name.find(L'\0') != std::wstring::npos) {
        return false;  // no usable name: run without the lock
    }
    if (pHolderNote != nullptr) {
        pHolderNote->clear();
    }
    // The session's name first; when another user's object sits there, a
    // second name that carries this user's SID, where every copy of ours
    // meets the same way.
    const std::wstring names[] = {L"Local\\" + name, L"Local\\" + name + L"." + OwnSidText()};
    for (const std::wstring& candidate : names) {
        if (candidate.back() == L'.') {
            break;  // no SID: no second name
        }
        HANDLE section = nullptr;
        switch (TakeSection(candidate, section, pHolderNote)) {
            case E_TAKE::Taken:
                m_fd = static_cast<int>(HandleToLong(section));
                return false;
            case E_TAKE::HeldByUs:
                return true;
            case E_TAKE::Foreign:
                continue;
            case E_TAKE::Failed:
                return false;
        }
    }
    return false;
}

bool CSingleInstanceLock::SetNote(const std::string& note)
{
    if (m_fd < 0 || note.size() > kMaxNote) {
        return false;
    }
    void* view = ::MapViewOfFile(LongToHandle(m_fd), FILE_MAP_WRITE, 0, 0, sizeof(_tagNoteBlock));
    if (view == nullptr) {
        return false;
    }
    auto* block = static_cast<_tagNoteBlock*>(view);
    ::InterlockedIncrement(&block->nSequence);
    std::memcpy(const_cast<char*>(block->szNote), note.data(), note.size());
    block->nLength = static_cast<LONG>(note.size());
    ::InterlockedIncrement(&block->nSequence);
    ::UnmapViewOfFile(view);
    return true;
}

}  // namespace platform
