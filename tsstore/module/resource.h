// Resource identifiers of tsstore.dll.
#pragma once

#define IDS_PROJNAME 100
#define IDR_TSSTORE 101
