// Turning the argument words a far caller pushed into a call of the C++ routine. The words
// arrive as they lie on the stack: the last pushed at index 0, so the first argument's
// words are at the top and a two-word argument (high word pushed first) reads as one
// little-endian 32-bit value or far pointer.
#pragma once
#include <cstdint>
#include <type_traits>
#include <utility>

#include "hw/far_ptr.h"

namespace image {

template <typename T>
constexpr uint16_t argumentWords() {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4, "an argument is one word or two");
    return sizeof(T) / 2;
}

template <typename T>
inline T argumentAt(const uint16_t* words, uint16_t index) {
    if constexpr (std::is_same_v<T, FarPtr>) {
        return FarPtr{words[index], words[index + 1]};
    } else if constexpr (sizeof(T) == 4) {
        return T(uint32_t(words[index + 1]) << 16 | words[index]);
    } else {
        return T(words[index]);
    }
}

template <typename Result, typename... Args>
constexpr uint16_t totalWords(Result (*)(Args...)) {
    return (uint16_t(0) + ... + argumentWords<Args>());
}

// The words of arguments 0..i, counted from the first argument: argument i starts that many
// words below the top.
template <typename... Args>
constexpr uint16_t wordsThrough(uint16_t i) {
    const uint16_t sizes[] = {argumentWords<Args>()..., 0};
    uint16_t sum = 0;
    for (uint16_t k = 0; k <= i; ++k) sum = uint16_t(sum + sizes[k]);
    return sum;
}

template <typename Result>
inline uint32_t widenResult(Result value) {
    if constexpr (sizeof(Result) == 2) {
        return uint16_t(value);
    } else {
        return uint32_t(value);
    }
}

template <typename Result, typename... Args, std::size_t... I>
inline uint32_t callIndexed(Result (*routine)(Args...), const uint16_t* words,
                            std::index_sequence<I...>) {
    constexpr uint16_t total = (uint16_t(0) + ... + argumentWords<Args>());
    if constexpr (std::is_void_v<Result>) {
        routine(argumentAt<Args>(words, uint16_t(total - wordsThrough<Args...>(I)))...);
        return 0;
    } else {
        return widenResult(
            routine(argumentAt<Args>(words, uint16_t(total - wordsThrough<Args...>(I)))...));
    }
}

template <typename Result, typename... Args>
inline uint32_t callWithWords(Result (*routine)(Args...), const uint16_t* words) {
    return callIndexed(routine, words, std::index_sequence_for<Args...>{});
}

}  // namespace image
