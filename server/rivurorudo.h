// The module's application object: it starts the COM module when the DLL is loaded and stops it
// when the DLL is unloaded.
#pragma once

#include "platform/afx.h"

class CRivurorudoApp : public CWinApp {
public:
    CRivurorudoApp();

    // Initialises the COM module with the object map, the module's instance handle and the type
    // library used for IDispatch, then the base.
    BOOL InitInstance() override;
    // Terminates the COM module (the cached class factory and type information are released),
    // then the base.
    int ExitInstance() override;

    DECLARE_MESSAGE_MAP()
};
