// The DOS host's report: what the driver did not give back exactly once, and the giving back
// of whatever it still holds.
#include "dos/dos.h"
#include "dos/host_state.h"

namespace dos {

using namespace hostside;

// Sends the sink first the problems noted during the run, then a line for each thing still held,
// and returns the number of lines. It only reads the state, whereas hostGiveBackEverything frees
// what is held and clears the flags the report looks at, so the report has to come first.
uint16_t hostReport(ProblemSink sink) {
    uint16_t count = 0;
    for (uint16_t at = 0; at < host.problemBytes;) {
        sink(host.problems + at);
        ++count;
        while (host.problems[at] != 0) ++at;
        ++at;
    }
    // One buffer serves every row, so the sink must finish with the text before it returns.
    char line[96];
    for (const Object& object : host.objects) {
        // Objects the host keeps are not the driver's to return and are left out.
        if (!object.used || !object.live || object.handover != Handover::DRIVER_GIVES_BACK)
            continue;
        TextBuilder out(line, sizeof line);
        hexText(out.text("object "), object.handle).text(" (kind ");
        hexText(hexText(out, object.kind).text(", size "), object.size).text(") not given back");
        sink(out.str());
        ++count;
    }
    for (const Block& block : host.blocks) {
        if (!block.used || !block.live) continue;
        TextBuilder out(line, sizeof line);
        // Shown as a linear address: segment 0x2000 prints as 0x20000.
        hexText(out.text("block at "), uint32_t(block.segment) * 16).text(" (size ");
        hexText(out, block.size).text(") not given back");
        sink(out.str());
        ++count;
    }
    for (const File& file : host.files) {
        if (!file.open) continue;
        TextBuilder out(line, sizeof line);
        sink(hexText(out.text("file "), file.id).text(" not closed").str());
        ++count;
    }
    if (host.windowMapped) {
        sink("video window mapped and not unmapped");
        ++count;
    }
    if (host.deviceOpen) {
        sink("renderer device 5 not closed");
        ++count;
    }
    return count;
}

void hostGiveBackEverything() {
    for (Object& object : host.objects) {
        // Unlike the report, this includes the objects the host keeps. Clearing live afterwards
        // makes a second call harmless to DOS memory, and a slot still naming the object then
        // resolves to a null address.
        if (object.used && object.live) freeSegment(object.segment);
        object.live = false;
    }
    for (Block& block : host.blocks) {
        if (block.used && block.live) freeSegment(block.segment);
        block.live = false;
    }
    for (File& file : host.files) {
        if (file.open) closeFile(file.dosHandle);
        file.open = false;
    }
    host.windowMapped = false;
    host.deviceOpen = false;
}

}  // namespace dos
