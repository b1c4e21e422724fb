// The thread's error object as the tests read it: taking it (GetErrorInfo) leaves none behind, so
// a test that takes it after every call sees exactly what that call left.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/comptr.h"
#include "platform/text.h"

// What an error object says, in UTF-8.
struct ThreadErrorObject {
    bool present = false;
    std::string description;
    std::string source;
    GUID guid{};
};

inline std::string Utf8Of(BSTR text)
{
    std::string converted;
    if (text)
        OleToUtf8(OleStringView(text, SysStringLen(text)), &converted);
    return converted;
}

inline ThreadErrorObject TakeThreadErrorObject()
{
    ThreadErrorObject error;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info)
        return error;
    error.present = true;
    BstrOwner description;
    BstrOwner source;
    EXPECT_EQ(S_OK, info->GetDescription(description.put()));
    EXPECT_EQ(S_OK, info->GetSource(source.put()));
    EXPECT_EQ(S_OK, info->GetGUID(&error.guid));
    error.description = Utf8Of(description.get());
    error.source = Utf8Of(source.get());
    return error;
}

// The description of the thread's error object, which must come from source; empty when there is
// none.
inline std::string TakeErrorDescription(const char* source)
{
    const ThreadErrorObject error = TakeThreadErrorObject();
    if (error.present) {
        EXPECT_EQ(source, error.source) << "for: " << error.description;
    }
    return error.description;
}

// Leaves an error object that no call of the test made, so that one that a call neither replaces
// nor clears shows.
inline void PlantStaleErrorObject()
{
    ComPtr<ICreateErrorInfo> created;
    ASSERT_EQ(S_OK, CreateErrorInfo(created.put()));
    OleString stale;
    Utf8ToOle("stale", &stale);
    ASSERT_EQ(S_OK, created->SetDescription(stale.data()));
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, created.queryInterface(IID_IErrorInfo, info));
    ASSERT_EQ(S_OK, SetErrorInfo(0, info.get()));
}
