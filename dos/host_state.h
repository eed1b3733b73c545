// What the DOS host's parts share: the state of the host application (its objects, blocks,
// files and slots, the device, the problems found) and the helpers the services, the
// display-list renderer, the log and the report use. Not for use outside dos/host_*.cpp.
#pragma once
#include <cstdint>

#include "dos/host.h"
#include "formats/text_builder.h"
#include "host/host_services.h"
#include "hw/far_ptr.h"

namespace dos::hostside {

using formats::TextBuilder;

constexpr uint16_t MAX_OBJECTS = 48;
constexpr uint16_t MAX_BLOCKS = 16;
constexpr uint16_t MAX_FILES = 4;
constexpr uint16_t MAX_SLOTS = 8;
constexpr uint16_t PATH_BYTES = 174;  // the driver's path buffer
constexpr uint16_t NAME_LIMIT = 0x100;
constexpr uint16_t PROBLEM_BYTES = 1536;
constexpr uint32_t FIRST_HANDLE = 0x00770001;
constexpr uint32_t FIRST_FILE = 0x00F10001;

constexpr uint16_t RECORD_GRAPHIC_DATA = 8;

struct Object {
    uint32_t handle;
    uint16_t kind;
    uint16_t size;
    uint16_t segment;
    Handover handover;
    bool live;
    bool used;
};

struct Block {
    uint16_t segment;
    uint32_t size;
    uint32_t order;  // when it was given, for the latest; rows are reused out of order
    bool live;
    bool used;
};

struct File {
    uint32_t id;
    uint16_t dosHandle;
    bool open;
};

struct HostState {
    uint16_t table[HOST_SERVICES_BYTES / 2];
    Object objects[MAX_OBJECTS];
    Block blocks[MAX_BLOCKS];
    File files[MAX_FILES];
    uint32_t slots[MAX_SLOTS];
    uint32_t nextHandle;
    uint32_t nextFile;
    uint32_t nextBlock;
    char folder[HOST_FOLDER_BYTES];
    bool windowMapped;
    bool deviceOpen;
    uint32_t openedDeviceObject;
    char problems[PROBLEM_BYTES];  // lines as they happen, each NUL-terminated
    uint16_t problemBytes;
    FileWriter* log;
    uint16_t failures;      // services that failed, counted
    uint16_t failedOffset;  // the last one, and why
    char failure[160];
};

extern HostState host;

// ---- Words of a service call -------------------------------------------------------------

// The argument words as the driver left them on the stack: the last pushed lowest.
struct Words {
    const uint16_t* stack;
    uint16_t count;
    uint16_t operator[](uint16_t i) const { return stack[count - 1 - i]; }  // push order
    uint32_t doubleWord(uint16_t first) const {
        return uint32_t((*this)[first]) << 16 | (*this)[uint16_t(first + 1)];
    }
    FarPtr farPtr(uint16_t first) const {
        return FarPtr{(*this)[uint16_t(first + 1)], (*this)[first]};
    }
};

// A problem line for the report, kept in order (dropped once the buffer is full).
void problem(const char* line);
// Why a service failed, kept for the message of a failed open: the reason is written into
// the builder returned.
TextBuilder failure(uint16_t offset);

TextBuilder& farPtrText(TextBuilder& out, FarPtr p);
TextBuilder& hexText(TextBuilder& out, uint32_t value);

// ---- Far memory --------------------------------------------------------------------------

void readFarString(FarPtr at, uint16_t limit, char* out, uint16_t capacity);
void writeFarBytes(FarPtr at, const char* bytes, uint16_t count);
// Clears count bytes from segment:0.
void clearFar(uint16_t segment, uint16_t count);

// ---- Objects, blocks and files -----------------------------------------------------------

Object* findObject(uint32_t handle);
// A new live object of size bytes from DOS; null with the reason in why when the table or
// DOS memory is full.
Object* placeObject(uint16_t kind, uint16_t size, Handover handover, TextBuilder& why);
FarPtr objectAddress(uint32_t handle);
uint32_t slotHandle(uint16_t slot);
void unbindSlots(uint32_t handle);
Block* newBlockRow();
File* findFile(uint32_t id);
uint16_t paragraphsFor(uint32_t bytes);

// ---- The parts ---------------------------------------------------------------------------

// Checks that device is the one open, else a problem naming the service.
void checkDevice(int16_t device, const char* service);
// HostRenderGraphic: draws the display list of the graphic object's record.
uint32_t renderGraphicService(const Words& w);
// One line of SERVICES.TXT, when a log is open.
void logCall(uint16_t offset, const char* name, const Words& words, uint32_t result);

}  // namespace dos::hostside
