/* vgacell.h as a C compiler of 1989 reads it; VC_CHECK_MUST_FAIL adds a check that must stop
   the build, to show that a wrong offset does. */
#include "vgacell.h"

#ifdef VC_CHECK_MUST_FAIL
VC_CHECK_AT(VcDeviceObject, primitives, 0x10E);
#endif

int vcHeaderCompiles(void) { return VC_ENTRY_COUNT; }
