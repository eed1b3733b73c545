// The host application as the driver sees it on DOS: the HostServices table, objects bound to
// slots and memory blocks from DOS, font files found in one folder and read through DOS, the
// window at A000h, the renderer device and its display lists, the relays. Every service call
// is logged (SERVICES.TXT) when a log is open; at the end report() lists what the driver did
// not give back exactly once with the size it obtained, and giveBackEverything() frees it.
#pragma once
#include <cstdint>

#include "dos/output.h"
#include "hw/far_ptr.h"

namespace dos {

constexpr uint16_t HOST_KIND_RESOURCE = 0x21;  // kinds of the objects the host makes itself
constexpr uint16_t HOST_KIND_GRAPHIC = 0x31;
constexpr int16_t HOST_DEVICE_HANDLE = 5;
constexpr uint16_t HOST_RENDER_BAD_LIST = 0xFFFF;
constexpr uint16_t HOST_FOLDER_BYTES = 80;

enum class Handover : uint8_t { DRIVER_GIVES_BACK, HOST_KEEPS };

// Sets up the table and the state; fontFolder: where font names resolve (no trailing '\').
void hostInstall(const char* fontFolder);
FarPtr hostServicesTable();

// An object the host makes from bytes in memory: its handle, or 0 with the reason in why (its
// table or DOS memory is full).
uint32_t hostCreateObject(uint16_t kind, FarPtr bytes, uint16_t size, Handover handover, char* why,
                          uint16_t whyCapacity);
// Gives back an object the host keeps (a graphic object once drawn).
void hostDropObject(uint32_t handle);

// The driver's latest live block of at least bytes (the cell block), or null.
FarPtr hostLatestBlock(uint32_t bytes);

// Where every service call is logged (SERVICES.TXT), one line each in the form the command
// line's run --trace prints: "HostAllocMem 0x0032 -> 104A:0000". Null: no log.
void hostSetLog(FileWriter* log);

// Calls through into the driver: words in push order; the callee removes them.
uint32_t farCall(FarPtr procedure, const uint16_t* words, uint16_t count);

// Services that failed so far, and why the last one did ("HostResolveFile "X": no such file
// in C:\FONTS"), with its offset.
uint16_t hostFailureCount();
const char* hostLastFailure(uint16_t& offset);

// One line per object or block not given back, given back twice or with another size, file
// left open, window left mapped, device left open; each passed to sink.
using ProblemSink = void (*)(const char* line);
uint16_t hostReport(ProblemSink sink);
// Frees whatever is still held in DOS memory or open (after the report).
void hostGiveBackEverything();

}  // namespace dos
