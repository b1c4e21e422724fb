// Resource identifiers of rivurorudo.dll.
#pragma once

#define IDS_PROJNAME 100
#define IDR_RIVURORUDO 102
