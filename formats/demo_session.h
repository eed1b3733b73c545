// The demo's session: formats/demo_session.txt, compiled in by the build (CMakeLists.txt) so
// that `vgacell demo` and VCHOST /DEMO play the same text. 80 x 25 cells of 14 lines on the
// 350-line colour mode of the embedded configuration.
#pragma once

extern const char DEMO_SESSION_TEXT[];
