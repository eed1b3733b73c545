// The DriverState compared member by member, for tests that set the native build beside the
// image: the padding between members is nobody's, and a compiler may leave it uninitialised
// on either build. Records without padding of their own are compared whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct StateMember {
    const char* name;  // as written after "drv.", e.g. "cursor.cursorShown"
    size_t offset;
    size_t bytes;
};

// Every member of the DriverState in declaration order.
const std::vector<StateMember>& stateMembers();

// "" when the table leaves no gap wider than padding; else where the gap is, so that a member
// added to the DriverState and not to the table shows.
std::string stateMembersGap();

// The first member that differs between two copies of the DriverState's bytes, as
// "DriverState.NAME at offset N: native X, image Y"; "" when every member is the same, or when
// neither build left a state (both empty).
std::string stateDifference(const std::vector<uint8_t>& native, const std::vector<uint8_t>& image);

}  // namespace test
