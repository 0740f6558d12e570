// The protection of the process on Windows: the access list protect_process sets
// on the process is read back, an open of the process to read its memory is
// refused, and the secret memory's pages are locked.
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <vector>

#include "ledger/secret_memory.h"

namespace morvo {
namespace {

// A SID in a buffer of its own.
struct Sid {
    alignas(SID) unsigned char bytes[SECURITY_MAX_SID_SIZE];
    PSID get() { return bytes; }
};

Sid current_user() {
    Sid sid{};
    HANDLE token = nullptr;
    EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    alignas(TOKEN_USER) unsigned char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    EXPECT_TRUE(::GetTokenInformation(token, TokenUser, user, sizeof user, &size));
    ::CloseHandle(token);
    EXPECT_TRUE(::CopySid(sizeof sid.bytes, sid.get(), reinterpret_cast<TOKEN_USER*>(user)->User.Sid));
    return sid;
}

Sid owner_rights() {
    Sid sid{};
    DWORD size = sizeof sid.bytes;
    EXPECT_TRUE(::CreateWellKnownSid(WinCreatorOwnerRightsSid, nullptr, sid.get(), &size));
    return sid;
}

TEST(SecretMemoryWindows, OthersMaySeeWaitForAndEndTheProcessOnly) {
    const ProcessProtection done = protect_process();
    EXPECT_TRUE(done.closed_to_others);
    EXPECT_TRUE(done.secrets_locked);
    EXPECT_TRUE(secret_memory::use().locked);

    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);

    ACL_SIZE_INFORMATION size{};
    ASSERT_TRUE(::GetAclInformation(dacl, &size, sizeof size, AclSizeInformation));
    ASSERT_EQ(size.AceCount, 2u);
    Sid user = current_user(), owner = owner_rights();
    const DWORD seen = PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE;
    std::vector<bool> found(2, false);
    for (DWORD i = 0; i < size.AceCount; ++i) {
        void* entry = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &entry));
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << "entry " << i;
        EXPECT_EQ(allowed->Mask, seen) << "entry " << i;
        EXPECT_EQ(allowed->Mask & (PROCESS_VM_READ | PROCESS_VM_WRITE | WRITE_DAC | WRITE_OWNER), 0u);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (::EqualSid(sid, user.get())) found[0] = true;
        if (::EqualSid(sid, owner.get())) found[1] = true;
    }
    EXPECT_EQ(found, std::vector<bool>({true, true})) << "the entries are for the user and for OWNER RIGHTS";
    ::LocalFree(descriptor);

    // Opening the process to read its memory goes through the list, and fails.
    HANDLE reader = ::OpenProcess(PROCESS_VM_READ, FALSE, ::GetCurrentProcessId());
    const DWORD error = ::GetLastError();
    EXPECT_EQ(reader, nullptr);
    if (reader != nullptr) ::CloseHandle(reader);
    else EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace morvo
