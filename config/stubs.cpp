// Placeholders until the configuration code lands; each returns "absent".
#include "config/config.h"

// Stands in for the configuration calls without reading a resource or changing driver state:
// opening fails even for a nonzero handle, while closing reports 0.
int16_t CfgOpenResource(uint32_t) { return CFG_ERR_NO_HANDLE; }
FarPtr CfgFindChunk(uint16_t) { return NULL_FAR_PTR; }
int16_t CfgCloseResource() { return 0; }
void FarCopy(FarPtr, FarPtr, uint16_t) {}
// Nothing is written to the result, so its old bytes remain.
int16_t CfgQuery(uint16_t, FarPtr) { return CFG_ERR_BAD_QUERY; }
uint16_t CfgLoadFont() { return 1; }
bool CfgChunkHolds(FarPtr, uint16_t) { return false; }
void CfgRecordObject(uint32_t, uint16_t) {}
void CfgRecordBlock(FarPtr, uint32_t) {}
