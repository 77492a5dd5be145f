// The 16.16 algorithms behind Math: square root, natural logarithm, tenth root and powers,
// each computed step for step in integer arithmetic so that results match to the bit.
#pragma once

#include <cstdint>

constexpr int32_t kFixedPi = 205892;   // 3.14166
constexpr int32_t kFixedE = 178140;    // 2.71820
constexpr int32_t kFixedLn10 = 150903;

// Multiplications a power with a huge exponent may take before it settles for the value
// reached; a base that reaches a fixed point stops at once.
constexpr uint32_t kMaxPowerSteps = 4096;

// Square root of a fixed f > 0.
int32_t fixedSqrt(int32_t f);
// Natural logarithm of a fixed f > 0.
int32_t fixedLog(int32_t f);
// Tenth root of b > 0, an integer or a fixed value.
int32_t fixedTenthRoot(int32_t b, bool baseIsInteger);
// b (integer or fixed) to the fixed power y; 0 when b <= 0.
int32_t fixedPowFixed(int32_t b, bool baseIsInteger, int32_t y);
// 1.0 multiplied count times by f with FixedMul (bounded by kMaxPowerSteps).
int32_t fixedRepeatMul(int32_t start, int32_t f, uint64_t count);
// x to the power n, wrapping at 32 bits.
int32_t integerPow(int32_t x, uint64_t n);
