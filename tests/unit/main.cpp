// The unit-test program: the same cases natively and, under Wine, against the real OLE Automation.
#include <gtest/gtest.h>

#include "platform/atl.h"

// The module object of this program, as a server DLL has its own.
CComModule _Module;

int main(int argc, char** argv)
{
#ifdef _WIN32
    CoInitialize(nullptr);
#endif
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#ifdef _WIN32
    CoUninitialize();
#endif
    return result;
}
